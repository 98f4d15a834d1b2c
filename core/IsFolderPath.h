#pragma once

#include <cstring>

#include "core/IsEmpty.h"

// Whether a folder argument is a path that ends in a path separator.
inline bool IsFolderPath(const char* folder) {
    if (IsEmpty(folder)) {
        return false;
    }
    const char last = folder[std::strlen(folder) - 1];
    return last == '/' || last == '\\';
}
