#pragma once

#include <string>

// The decimal number made of the leading digits of text; 0 when it starts with none.
int LeadingDecimal(const std::string& text);
