/*
 * Encodes a WAV file into a Speex clip file: it reads and checks the WAV header, wraps the input
 * and a new output file in CodecStreams and hands them to EncodeSpeexStream, removing the output
 * when encoding or closing fails.
 */
#include "core/files/EncodeSpeexFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/WavFile.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int kMinRate = 6001;
constexpr int kMaxRate = 48000;

bool IsUsableFormat(const WavFormat& format) {
    if (format.formatTag != 1 || format.bitsPerSample != 16) {
        std::fputs("Only 16-bit PCM WAV input is supported\n", stderr);
        return false;
    }
    if (format.rate < kMinRate || format.rate > kMaxRate ||
        (format.channels != 1 && format.channels != 2)) {
        std::fprintf(stderr, "WAV input of %d Hz with %d channels is not supported\n", format.rate,
                     format.channels);
        return false;
    }
    if (format.dataBytes <= 0) {
        std::fputs("WAV input holds no samples\n", stderr);
        return false;
    }
    return true;
}

}  // namespace

int EncodeSpeexFile(const char* wavPath, const char* outputPath, int* duration) {
    if (wavPath == nullptr || outputPath == nullptr) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> input(std::fopen(wavPath, "rb"), &std::fclose);
    WavFormat format;
    if (!input || !ReadWavHeader(input.get(), &format) || !IsUsableFormat(format)) {
        return 0;
    }
    FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr) {
        return 0;
    }
    // The source is bounded by the header's data length, so bytes after the sample data are not
    // encoded.
    CodecStream source = CodecStream::FromFile(input.get(), format.dataBytes);
    CodecStream sink = CodecStream::ToFile(output);
    const int written = EncodeSpeexStream(source, sink, format.rate, format.channels, duration);
    // The output is closed before the result is judged, so a write that fails only when buffered
    // data is flushed at close still counts as failure and removes the file.
    const bool closed = std::fclose(output) == 0;
    if (written <= 0 || !closed) {
        std::remove(outputPath);
        return 0;
    }
    return written;
}
