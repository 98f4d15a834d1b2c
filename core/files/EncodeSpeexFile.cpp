#include "core/files/EncodeSpeexFile.h"

// The codec is not built yet: every encoding fails.
bool EncodeSpeexFile(const char* wavPath, const char* oggPath, int sampleRate, int channels,
                     int bitsPerSample, int* durationSeconds) {
    return false;
}
