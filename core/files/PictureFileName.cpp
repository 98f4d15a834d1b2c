/*
 * Builds a picture's file path, using the text itself when it is short and plain and its SHA-1 hex
 * otherwise.
 */
#include "core/files/PictureFileName.h"

#include <gloox/sha.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kPlainNameLimit = 64;

// "-" never appears in a plain name, so a hashed name cannot equal one.
bool IsPlainName(const std::string& text) {
    return !text.empty() && text.size() <= kPlainNameLimit &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
           });
}

}  // namespace

std::string PictureFileName(const std::string& folder, const char* kind, const std::string& text) {
    if (IsPlainName(text)) {
        return folder + kind + "-" + text + ".jpg";
    }
    gloox::SHA sha;
    // Hashing keeps slashes, dots and other unsafe text out of the path, whatever its length.
    sha.feed(text);
    return folder + kind + "-sha1-" + sha.hex() + ".jpg";
}
