#pragma once

#include <string>
#include <string_view>

// The bytes written as hexadecimal pairs in hex; blanks between pairs are skipped
// ("80 01 00 0a" -> four bytes).
std::string HexBytes(std::string_view hex);
