#pragma once

#include <cstring>
#include <string>

// Copies text with its terminator into buffer when both fit in length bytes. Otherwise the
// buffer (when it has room for one byte) holds an empty text and the result is false.
inline bool CopyTerminated(const std::string& text, char* buffer, int length) {
    if (buffer == nullptr || length <= 0) {
        return false;
    }
    if (text.size() >= static_cast<size_t>(length)) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
