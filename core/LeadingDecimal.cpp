/*
 * Reads the decimal digits at the start of the text, stops at the first non-digit and caps the
 * result at INT_MAX.
 */
#include "core/LeadingDecimal.h"

#include <climits>

int LeadingDecimal(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        // The long long value has room for value*10+9 before this check, so "99999999999" returns
        // INT_MAX.
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}
