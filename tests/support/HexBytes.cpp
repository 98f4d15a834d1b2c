/*
 * Turns text of hexadecimal digit pairs into bytes. Every whitespace character is dropped first,
 * then each pair is combined high nibble first. An odd count of digits or a character that is not
 * hexadecimal throws std::invalid_argument.
 */
#include "tests/support/HexBytes.h"

#include <cctype>
#include <stdexcept>

namespace {

int Nibble(char digit) {
    if (std::isdigit(static_cast<unsigned char>(digit))) {
        return digit - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(digit));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    throw std::invalid_argument("not a hexadecimal digit");
}

}  // namespace

std::string HexBytes(std::string_view hex) {
    std::string bytes;
    std::string digits;
    for (char digit : hex) {
        // Whitespace is dropped anywhere, even inside a pair, so "8 0" reads the same as "80".
        if (!std::isspace(static_cast<unsigned char>(digit))) {
            digits += digit;
        }
    }
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hexadecimal digits");
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        // For "0a": 0 << 4 | 10 gives the byte 10.
        bytes += static_cast<char>(Nibble(digits[i]) << 4 | Nibble(digits[i + 1]));
    }
    return bytes;
}
