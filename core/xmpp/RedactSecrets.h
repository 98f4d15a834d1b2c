#pragma once

#include <string>

// A library log line with its secrets hidden: the content of a SASL PLAIN auth element (the
// password in base64) and of password elements (in-band registration and password changes),
// and the values of the secrets the server hands out: every pwd attribute, every device key dk
// (also as the client shows it), and the SMS code c of an auth-code answer ("x:g:a") or of the
// server's stream header.
std::string RedactSecrets(const std::string& line);
