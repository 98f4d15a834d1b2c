/*
 * Maps a voice level to fixed audio settings: level 9 clamps to 3, giving 48000 Hz stereo.
 */
#include "core/VoiceQuality.h"

#include <algorithm>

VoiceQualityRow SelectVoiceQuality(int level) {
    static constexpr VoiceQualityRow kRows[] = {
        {8000, 1, 16}, {16000, 2, 16}, {32000, 2, 16}, {48000, 2, 16}};
    return kRows[std::clamp(level, 0, 3)];
}
