#pragma once

#include <cstdint>

// The core's 32-bit text hash: names album picture files, transfer group ids and city and
// topic rooms. A null string hashes to 0, the empty string to 1.
uint32_t HashString(const char* text);
