#pragma once

// Encodes the samples of the WAV file `wavPath` into a new clip at `outputPath`, at the rate and
// channel count its header names: 16-bit PCM, 6001 to 48000 Hz, one or two channels (a clip
// recorded at another voice quality level is still sent as recorded). Sets `duration` (seconds,
// may be null). Returns nonzero on success; 0 on failure, leaving no output file behind.
int EncodeSpeexFile(const char* wavPath, const char* outputPath, int* duration);
