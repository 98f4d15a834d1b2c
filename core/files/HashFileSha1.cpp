/*
 * Computes the SHA-1 of a file's whole contents, reading it in 16 KiB blocks, and copies the
 * 40-digit hex text with its terminator into the caller's buffer.
 */
#include "core/files/HashFileSha1.h"

#include <gloox/sha.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ClientResult.h"

namespace {

constexpr int kHexLength = 40;

}  // namespace

int HashFileSha1(const char* path, char* out, int length) {
    // length must exceed 40 so the 41-byte copy fits; 41 is the smallest accepted.
    if (out == nullptr || length <= kHexLength) {
        return ResultBadArgument;
    }
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        return ResultNotReady;
    }
    gloox::SHA sha;
    std::vector<unsigned char> block(16384);
    size_t read = 0;
    while ((read = std::fread(block.data(), 1, block.size(), file)) > 0) {
        sha.feed(block.data(), static_cast<unsigned>(read));
    }
    std::fclose(file);
    const std::string hex = sha.hex();
    std::memcpy(out, hex.c_str(), kHexLength + 1);
    return ResultOk;
}
