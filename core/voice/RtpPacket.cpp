/*
 * Serializes and reads the call's RTP datagrams byte by byte, so the result does not depend on
 * host byte order. BuildRtpPacket writes the 12-byte fixed header, then the 4-byte extension
 * header and its data only when extension data is given, then the payload. ParseRtpPacket reads
 * the same layout back, checking each length against the datagram before it copies anything.
 */
#include "core/voice/RtpPacket.h"

namespace {

// Version 2 sits in the top two bits of the first byte; padding and CSRC count are written as 0.
constexpr unsigned char kVersion2 = 0x80;
constexpr unsigned char kExtensionBit = 0x10;

void AppendBigEndian16(std::string& out, uint16_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

void AppendBigEndian32(std::string& out, uint32_t value) {
    AppendBigEndian16(out, static_cast<uint16_t>(value >> 16));
    AppendBigEndian16(out, static_cast<uint16_t>(value & 0xFFFF));
}

void AppendLittleEndian16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// Going through unsigned char keeps a byte of 0x80 or more from sign-extending: a char of -1
// becomes 255, not 0xFFFF.
uint16_t Byte(const char* data, size_t index) {
    return static_cast<unsigned char>(data[index]);
}

uint16_t ReadBigEndian16(const char* data) {
    return static_cast<uint16_t>(Byte(data, 0) << 8 | Byte(data, 1));
}

uint16_t ReadLittleEndian16(const char* data) {
    return static_cast<uint16_t>(Byte(data, 1) << 8 | Byte(data, 0));
}

}  // namespace

std::string BuildRtpPacket(uint16_t sequence, uint32_t timestamp, int payloadType,
                           uint16_t extensionProfile, std::string_view extension,
                           std::string_view payload) {
    // Rejecting extensions over 65535 bytes keeps the cast to the 16-bit length word below from
    // wrapping.
    if ((payload.empty() && extension.empty()) || extension.size() > UINT16_MAX) {
        return {};
    }
    std::string packet;
    packet.reserve(kRtpHeaderSize + kRtpExtensionHeaderSize + extension.size() + payload.size());
    packet += static_cast<char>(extension.empty() ? kVersion2 : kVersion2 | kExtensionBit);
    // Masking to 7 bits leaves the marker bit 0 whatever payloadType holds.
    packet += static_cast<char>(payloadType & 0x7F);
    AppendBigEndian16(packet, sequence);
    AppendBigEndian32(packet, timestamp);
    AppendBigEndian32(packet, 0);
    if (!extension.empty()) {
        AppendLittleEndian16(packet, extensionProfile);
        AppendLittleEndian16(packet, static_cast<uint16_t>(extension.size()));
        packet.append(extension);
    }
    packet.append(payload);
    return packet;
}

bool ParseRtpPacket(const char* data, size_t length, RtpPacket& packet) {
    if (data == nullptr || length < kRtpHeaderSize) {
        return false;
    }
    // Resetting first keeps an earlier parse's extension or profile from surviving in a reused
    // packet.
    packet = RtpPacket{};
    packet.hasExtension = (Byte(data, 0) & kExtensionBit) != 0;
    packet.payloadType = Byte(data, 1) & 0x7F;
    packet.sequence = ReadBigEndian16(data + 2);
    packet.timestamp =
        static_cast<uint32_t>(ReadBigEndian16(data + 4)) << 16 | ReadBigEndian16(data + 6);
    size_t header = kRtpHeaderSize;
    if (packet.hasExtension) {
        if (length < kRtpHeaderSize + kRtpExtensionHeaderSize) {
            return false;
        }
        packet.extensionProfile = ReadLittleEndian16(data + kRtpHeaderSize);
        const size_t extensionLength = ReadLittleEndian16(data + kRtpHeaderSize + 2);
        // Example: a 5-byte user name as extension gives header 12 + 4 + 5 = 21, so the payload
        // starts at byte 21.
        header += kRtpExtensionHeaderSize + extensionLength;
        if (length < header) {
            return false;
        }
        packet.extension.assign(data + kRtpHeaderSize + kRtpExtensionHeaderSize, extensionLength);
    }
    packet.payload.assign(data + header, length - header);
    return true;
}
