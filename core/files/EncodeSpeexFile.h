#pragma once

// Encodes a WAV recording into a Speex clip in Ogg at oggPath with the given format; writes
// the duration in whole seconds. False when encoding fails.
bool EncodeSpeexFile(const char* wavPath, const char* oggPath, int sampleRate, int channels,
                     int bitsPerSample, int* durationSeconds);
