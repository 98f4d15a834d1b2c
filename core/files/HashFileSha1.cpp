#include "core/files/HashFileSha1.h"

#include <gloox/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ClientResult.h"

int HashFileSha1(const char* path, char* out, int length) {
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
    std::memcpy(out, hex.data(), std::min<size_t>(static_cast<size_t>(length), hex.size()));
    return ResultOk;
}
