#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The RTP packets of calls: voice (payload type 1, no extension) and the connectivity probes
// (no payload, an extension whose profile says probe or probe answer and whose data is the
// sender's user name). Header fields are big-endian; the two extension words are little-endian
// and the extension length counts bytes.
constexpr int kRtpVoicePayloadType = 1;
constexpr uint16_t kRtpProbeProfile = 161;
constexpr uint16_t kRtpProbeAnswerProfile = 162;
constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kRtpExtensionHeaderSize = 4;

struct RtpPacket {
    int payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    bool hasExtension = false;
    uint16_t extensionProfile = 0;
    std::string extension;
    std::string payload;
};

// The datagram of one packet with marker 0 and SSRC 0; the extension goes with it exactly when
// extension is not empty. Empty when there is neither payload nor extension data, or when the
// extension is longer than its 16-bit length word can say.
std::string BuildRtpPacket(uint16_t sequence, uint32_t timestamp, int payloadType,
                           uint16_t extensionProfile, std::string_view extension,
                           std::string_view payload);

// Reads a datagram into packet: the header is 12 bytes, 16 plus the extension length with the
// extension bit; the payload is the rest. False when the datagram is shorter than its header
// says (version, padding and CSRC count are not looked at).
bool ParseRtpPacket(const char* data, size_t length, RtpPacket& packet);
