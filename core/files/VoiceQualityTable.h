#pragma once

// One voice quality level: the format voice clips are recorded and encoded in.
struct VoiceQuality {
    int rate;
    int channels;
    int bitsPerSample;
};

// The four levels 0..3; bits per sample is carried along but samples are always 16-bit.
inline constexpr VoiceQuality VoiceQualityTable[4] = {
    {8000, 1, 16},
    {16000, 2, 16},
    {32000, 2, 16},
    {48000, 2, 16},
};

// The row of `level`, clamped to 0..3.
const VoiceQuality& VoiceQualityForLevel(int level);
