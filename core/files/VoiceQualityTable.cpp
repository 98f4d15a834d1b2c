/*
 * Looks up a quality row, clamping out-of-range levels to the table's ends.
 */
#include "core/files/VoiceQualityTable.h"

#include <algorithm>

const VoiceQuality& VoiceQualityForLevel(int level) {
    return VoiceQualityTable[std::clamp(level, 0, 3)];
}
