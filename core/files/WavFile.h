#pragma once

#include <cstdio>

// What a WAV file's header says of its samples.
struct WavFormat {
    int formatTag = 0;
    int channels = 0;
    int rate = 0;
    int bitsPerSample = 0;
    // Bytes of samples that follow the header and are really present in the file.
    int dataBytes = 0;
};

// Reads a RIFF/WAVE header from the start of `file` and leaves the file at the first sample.
// Returns false (after printing why) for anything that is not a WAV file with a data chunk.
bool ReadWavHeader(FILE* file, WavFormat* format);

// Writes the 44-byte 16-bit PCM header whose two lengths are 0x7FFFFFFF until patched.
bool WriteWavHeader(FILE* file, int rate, int channels);

// Sets the RIFF length to data + 36 and the data length to `dataBytes` (seeking back).
bool PatchWavLengths(FILE* file, int dataBytes);

// Opens the decoder's output: "-" is the standard output; a name ending in ".wav" or ".WAV"
// gets the WAV header and sets `wavFormat`. Prints why and returns null on failure.
FILE* OpenWavOutput(const char* path, int rate, int channels, bool* wavFormat);
