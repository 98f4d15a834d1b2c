#pragma once

// Encodes the samples of the WAV file `wavPath` into a new clip at `outputPath`. The WAV file
// must be 16-bit PCM with the given rate and channel count. Sets `duration` (seconds, may be
// null). Returns nonzero on success; 0 on failure, leaving no output file behind.
int EncodeSpeexFile(const char* wavPath, const char* outputPath, int rate, int channels, int bits,
                    int* duration);
