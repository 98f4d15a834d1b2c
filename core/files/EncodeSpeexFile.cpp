#include "core/files/EncodeSpeexFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/WavFile.h"

#include <cstdio>
#include <memory>

namespace {

bool IsUsableFormat(const WavFormat& format, int rate, int channels) {
    if (format.formatTag != 1 || format.bitsPerSample != 16) {
        std::fputs("Only 16-bit PCM WAV input is supported\n", stderr);
        return false;
    }
    if (format.rate != rate || format.channels != channels) {
        std::fprintf(stderr, "WAV input is %d Hz with %d channels, expected %d Hz with %d\n",
                     format.rate, format.channels, rate, channels);
        return false;
    }
    if (format.dataBytes <= 0) {
        std::fputs("WAV input holds no samples\n", stderr);
        return false;
    }
    return true;
}

}  // namespace

int EncodeSpeexFile(const char* wavPath, const char* outputPath, int rate, int channels, int bits,
                    int* duration) {
    if (wavPath == nullptr || outputPath == nullptr) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> input(std::fopen(wavPath, "rb"), &std::fclose);
    WavFormat format;
    if (!input || !ReadWavHeader(input.get(), &format) || !IsUsableFormat(format, rate, channels)) {
        return 0;
    }
    FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr) {
        return 0;
    }
    CodecStream source = CodecStream::FromFile(input.get(), format.dataBytes);
    CodecStream sink = CodecStream::ToFile(output);
    const int written = EncodeSpeexStream(source, sink, rate, channels, duration);
    const bool closed = std::fclose(output) == 0;
    if (written <= 0 || !closed) {
        std::remove(outputPath);
        return 0;
    }
    return written;
}
