/*
 * Maps file kinds to the MIME text and default extension they are offered with, and builds the
 * server-side name of an upload from the time and a checked extension of the local path.
 */
#include "core/files/FileKindNames.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kMaxExtensionLetters = 8;

bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const char* KindMimeType(int kind) {
    switch (kind) {
        case 1:
            return "image";
        case 2:
            return "audio/speex";
        case 3:
            return "audio";
        case 4:
            return "video";
        case 5:
            return "zipmsg";
        default:
            return "file";
    }
}

const char* KindDefaultExtension(int kind) {
    switch (kind) {
        case 1:
            return ".jpg";
        case 2:
            return ".ogg";
        case 5:
            return ".zip";
        default:
            return ".tmp";
    }
}

std::string SafeExtension(const std::string& name, int kind) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" and "dir/file" both get the
    // default.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return KindDefaultExtension(kind);
    }
    const std::string letters = name.substr(dot + 1);
    if (letters.empty() || letters.size() > kMaxExtensionLetters ||
        !std::all_of(letters.begin(), letters.end(), IsAsciiAlphanumeric)) {
        return KindDefaultExtension(kind);
    }
    return name.substr(dot);
}

std::string RemoteUploadName(std::time_t now, const std::string& path, int kind) {
    char time[24];
    // 24 bytes hold the at most 16 hex digits of a 64-bit time; 255 and "pic.png" give "ff.png".
    std::snprintf(time, sizeof time, "%llx", static_cast<unsigned long long>(now));
    return time + SafeExtension(path, kind);
}
