#pragma once

#include <string>
#include <vector>

// One queued buffer of call audio: captured PCM, a received payload or decoded PCM.
struct VoiceBuffer {
    // Given by the producer: the capture thread passes the peer's JID; payloads from the
    // network have none ("").
    std::string tag;
    std::vector<char> data;

    VoiceBuffer() = default;
    // A copy of length bytes of data (a null tag is kept as "").
    VoiceBuffer(const char* tagText, const char* bytes, int length)
        : tag(tagText != nullptr ? tagText : ""),
          data(bytes, bytes + (bytes != nullptr && length > 0 ? length : 0)) {}

    int Length() const { return static_cast<int>(data.size()); }
};
