/*
 * Reads and writes the RIFF/WAVE headers of 16-bit PCM files. ReadWavHeader walks the chunks after
 * the RIFF header, takes the format from the fmt chunk, and stops at the data chunk, leaving the
 * file at the first sample. For output, OpenWavOutput writes a header whose lengths are
 * placeholders. PatchWavLengths must be called after the samples to seek back and store the real
 * sizes.
 */
#include "core/files/WavFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Used as the placeholder for both length fields while the total is unknown. It also bounds the
// chunk sizes that may be skipped, so the cast to long for fseek stays positive.
constexpr uint32_t kStreamingLength = 0x7FFFFFFF;
// Caps the chunks walked, so a file made of many small unknown chunks still ends the search.
constexpr int kMaxChunks = 64;
constexpr int kPcmFormat = 1;
// WAVE_FORMAT_EXTENSIBLE, whose real format tag sits in the sub-format field.
constexpr int kExtensibleFormat = 0xFFFE;

uint32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int LittleEndian16(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8;
}

void PutLittleEndian32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void PutLittleEndian16(unsigned char* out, int value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}

bool ReadExactly(FILE* file, unsigned char* out, size_t length) {
    return std::fread(out, 1, length, file) == length;
}

// The file size minus the current position. It is 0 when either is unknown or the position is past
// the end.
long BytesLeft(FILE* file) {
    struct stat info {};
    const long here = std::ftell(file);
    if (here < 0 || fstat(fileno(file), &info) != 0) {
        return 0;
    }
    return std::max(0L, static_cast<long>(info.st_size) - here);
}

// Reads the fmt chunk; an extensible header counts as PCM when its sub-format is PCM.
bool ReadFormatChunk(FILE* file, uint32_t chunkSize, WavFormat* format) {
    unsigned char fmt[40] = {};
    // Sixteen bytes hold the base fields, and the 40-byte buffer fits the extensible form. An odd
    // chunk reads its pad byte too: at most 39 + 1, which still fits.
    if (chunkSize < 16 || chunkSize > sizeof(fmt)) {
        return false;
    }
    if (!ReadExactly(file, fmt, chunkSize + (chunkSize & 1))) {
        return false;
    }
    format->formatTag = LittleEndian16(fmt);
    format->channels = LittleEndian16(fmt + 2);
    // Capped at 2^30 so a huge declared rate stays a positive int.
    format->rate = static_cast<int>(std::min<uint32_t>(LittleEndian32(fmt + 4), 1u << 30));
    format->bitsPerSample = LittleEndian16(fmt + 14);
    // The sub-format starts at offset 24, and its first two bytes are the format tag. The size
    // check makes sure those bytes were read.
    if (format->formatTag == kExtensibleFormat && chunkSize >= 26) {
        format->formatTag = LittleEndian16(fmt + 24);
    }
    return true;
}

}  // namespace

bool ReadWavHeader(FILE* file, WavFormat* format) {
    unsigned char riff[12];
    if (file == nullptr || !ReadExactly(file, riff, sizeof(riff)) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        std::fputs("Not a WAV file\n", stderr);
        return false;
    }
    bool haveFormat = false;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        unsigned char head[8];
        if (!ReadExactly(file, head, sizeof(head))) {
            break;
        }
        const uint32_t chunkSize = LittleEndian32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // A later fmt chunk replaces an earlier one, and a bad one ends the search.
            haveFormat = ReadFormatChunk(file, chunkSize, format);
            if (!haveFormat) {
                break;
            }
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                break;
            }
            const long present = BytesLeft(file);
            // A streamed header declaring 0x7FFFFFFF with 1000 bytes actually present gives
            // dataBytes 1000.
            format->dataBytes = static_cast<int>(std::min<long>(present, chunkSize));
            return true;
        } else if (chunkSize > kStreamingLength ||
                   std::fseek(file, static_cast<long>(chunkSize + (chunkSize & 1)), SEEK_CUR) !=
                       0) {
            break;
        }
    }
    std::fputs("Invalid WAV header\n", stderr);
    return false;
}

// Always 16-bit. For example, 16000 Hz stereo gives a byte rate of 64000 and a block align of 4.
bool WriteWavHeader(FILE* file, int rate, int channels) {
    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    PutLittleEndian32(header + 4, kStreamingLength);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLittleEndian32(header + 16, 16);
    PutLittleEndian16(header + 20, kPcmFormat);
    PutLittleEndian16(header + 22, channels);
    PutLittleEndian32(header + 24, static_cast<uint32_t>(rate));
    PutLittleEndian32(header + 28, static_cast<uint32_t>(rate * channels * 2));
    PutLittleEndian16(header + 32, channels * 2);
    PutLittleEndian16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian32(header + 40, kStreamingLength);
    return std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
}

// Writing at offset 4 leaves the position at 8, and seeking 32 more reaches the data length at
// offset 40. RIFF length is data + 36, the 44-byte header minus its first 8 bytes. For example,
// dataBytes 1000 writes 1036 and 1000.
bool PatchWavLengths(FILE* file, int dataBytes) {
    unsigned char length[4];
    if (std::fseek(file, 4, SEEK_SET) != 0) {
        std::fputs("Cannot seek on wave file, size will be incorrect\n", stderr);
        return false;
    }
    PutLittleEndian32(length, static_cast<uint32_t>(dataBytes) + 36);
    if (std::fwrite(length, 1, 4, file) != 4) {
        return false;
    }
    if (std::fseek(file, 32, SEEK_CUR) != 0) {
        std::fputs("First seek worked, second didn't\n", stderr);
        return false;
    }
    PutLittleEndian32(length, static_cast<uint32_t>(dataBytes));
    return std::fwrite(length, 1, 4, file) == 4;
}

FILE* OpenWavOutput(const char* path, int rate, int channels, bool* wavFormat) {
    *wavFormat = false;
    if (path == nullptr || path[0] == '\0') {
        std::fputs("No soundcard support\n", stderr);
        return nullptr;
    }
    // Standard output gets no header, so the samples go out as raw PCM.
    if (std::strcmp(path, "-") == 0) {
        return stdout;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::perror(path);
        return nullptr;
    }
    const size_t length = std::strlen(path);
    if (length >= 4 && (std::strcmp(path + length - 4, ".wav") == 0 ||
                        std::strcmp(path + length - 4, ".WAV") == 0)) {
        *wavFormat = true;
        // Only ".wav" names get a header. A failed header write closes the file, so the caller
        // never receives one missing its header.
        if (!WriteWavHeader(file, rate, channels)) {
            std::fclose(file);
            return nullptr;
        }
    }
    return file;
}
