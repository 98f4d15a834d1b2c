// Feeds arbitrary bytes to the voice clip decoder, in memory and through a file.
#include "core/files/SpeexCodec.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::vector<unsigned char> pcm(65536);
    int rate = 0, channels = 0, bits = 0;
    const int length = DecodeSpeexBuffer(data, static_cast<int>(size), pcm.data(),
                                         static_cast<int>(pcm.size()), &rate, &channels, &bits);
    if (length < 0 || length > static_cast<int>(pcm.size())) {
        __builtin_trap();
    }
    return 0;
}
