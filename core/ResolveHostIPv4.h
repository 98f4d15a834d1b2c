#pragma once

#include <string>

// The first IPv4 address the system resolver gives for host, as dotted text in buffer (at least
// 16 bytes), which is returned; null when the look-up fails or buffer is null.
const char* ResolveHostIPv4(const char* host, char* buffer);

// The same as a string: "" when the look-up fails.
std::string ResolveHostIPv4(const std::string& host);

// The host's own address: its host name looked up to the first IPv4 address; "" when that fails.
std::string OwnHostAddress();
