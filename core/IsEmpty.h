#pragma once

// Whether a text argument is missing or empty.
inline bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}
