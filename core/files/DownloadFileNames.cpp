/*
 * Picks the extension of a downloaded file's local name, keeping an offered remote extension only
 * when it is short and plain, else falling back to a fixed extension per file kind.
 */
#include "core/files/DownloadFileNames.h"

#include <cctype>
#include <cstring>

namespace {

constexpr size_t kMaxExtensionLength = 8;

bool IsShortAlphanumeric(const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > kMaxExtensionLength) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::isalnum(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* KindExtension(int kind) {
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

std::string OfferedExtension(const char* remoteName, int kind) {
    const char* dot = remoteName != nullptr ? std::strrchr(remoteName, '.') : nullptr;
    // The returned text keeps its dot: "song.mp3" gives ".mp3", "a.tar.gz" gives ".gz".
    if (dot != nullptr && IsShortAlphanumeric(dot + 1)) {
        return dot;
    }
    return KindExtension(kind);
}
