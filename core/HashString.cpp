/*
 * Folds each byte of a terminated string into a 32-bit value, which wraps on overflow as unsigned
 * arithmetic does.
 */
#include "core/HashString.h"

uint32_t HashString(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    uint32_t value = 1;
    uint32_t step = 4;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        // Each byte is weighted by the value's low six bits plus a step that rises by 3: for "a"
        // (97), 1 ^ (5 * 97 + 256) = 740.
        value ^= ((value & 63u) + step) * *p + value * 256u;
        step += 3;
    }
    return value;
}
