#pragma once

// One row of the voice-quality table.
struct VoiceQualityRow {
    int sampleRate;
    int channels;
    int bitsPerSample;
};

// The row for a voice quality level, clamped to 0..3.
VoiceQualityRow SelectVoiceQuality(int level);
