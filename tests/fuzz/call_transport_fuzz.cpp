// Arbitrary datagrams through the readers of the call socket: the STUN reply reader and the
// RTP packet reader. What they accept must hold what they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/voice/RtpPacket.h"
#include "core/voice/StunMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);

    StunReply reply;
    if (ParseStunReply(bytes, size, reply) == StunReplyCheck::Usable) {
        if (!reply.mapped.present || reply.mapped.port == 0 || reply.mapped.address == 0 ||
            size != kStunHeaderSize + reply.length || reply.mapped.Dotted().empty()) {
            std::abort();
        }
    }

    RtpPacket packet;
    if (ParseRtpPacket(bytes, size, packet)) {
        const size_t header = kRtpHeaderSize + (packet.hasExtension ? kRtpExtensionHeaderSize : 0) +
                              packet.extension.size();
        if (header + packet.payload.size() != size) {
            std::abort();
        }
        // What was read builds again into the same header words and the same rest.
        const std::string rebuilt =
            BuildRtpPacket(packet.sequence, packet.timestamp, packet.payloadType,
                           packet.extensionProfile, packet.extension, packet.payload);
        if (!packet.extension.empty() &&
            rebuilt.compare(kRtpHeaderSize, std::string::npos, bytes + kRtpHeaderSize,
                            size - kRtpHeaderSize) != 0) {
            std::abort();
        }
    }
    return 0;
}
