/*
 * Checks that text is SHA-1 hex and compares a file's hash with an expected one, ignoring case.
 */
#include "core/files/CheckFileSha1.h"

#include <strings.h>

#include <cctype>

#include "core/ClientResult.h"
#include "core/files/HashFileSha1.h"

namespace {

constexpr size_t kSha1HexLength = 40;

}  // namespace

bool IsSha1Hex(const std::string& text) {
    if (text.size() != kSha1HexLength) {
        return false;
    }
    for (char c : text) {
        // The cast keeps isxdigit defined for bytes above 127 where char is signed.
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

bool FileHasSha1(const std::string& path, const std::string& sha1) {
    char actual[kSha1HexLength + 1];
    // Any result other than ResultOk yields false before the texts are compared.
    return HashFileSha1(path.c_str(), actual, sizeof actual) == ResultOk &&
           strcasecmp(actual, sha1.c_str()) == 0;
}
