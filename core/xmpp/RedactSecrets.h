#pragma once

#include <string>

// A library log line with its secrets hidden: the content of a SASL PLAIN auth element (the
// password in base64) and of password elements (in-band registration and password changes).
std::string RedactSecrets(const std::string& line);
