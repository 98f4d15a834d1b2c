/*
 * Builds classic STUN Binding Requests and checks replies. ParseStunReply walks the attributes in
 * order, checks each one's bounds, and fills the StunReply field that AddressField selects. Only
 * after the walk does it judge the mapped address. NewStunTransactionId and
 * BuildStunBindingRequest make the request whose id the asker later matches.
 */
#include "core/voice/StunMessage.h"

#include <sys/random.h>

#include <cstdio>
#include <random>

namespace {

constexpr size_t kAttributeHeaderSize = 4;
constexpr size_t kAddressValueSize = 8;
constexpr unsigned char kFamilyIPv4 = 1;

uint32_t Byte(const char* data, size_t index) {
    return static_cast<unsigned char>(data[index]);
}

uint16_t ReadBigEndian16(const char* data) {
    return static_cast<uint16_t>(Byte(data, 0) << 8 | Byte(data, 1));
}

bool ParseAddress(const char* value, size_t length, StunAddress& address) {
    // The value layout is one unread byte, the family byte, a 2-byte port and a 4-byte address;
    // bytes past the eighth are ignored.
    if (length < kAddressValueSize || Byte(value, 1) != kFamilyIPv4) {
        return false;
    }
    address.present = true;
    address.port = ReadBigEndian16(value + 2);
    // Example: value bytes C0 A8 00 01 give 0xC0A80001, which Dotted prints as 192.168.0.1.
    address.address =
        static_cast<uint32_t>(ReadBigEndian16(value + 4)) << 16 | ReadBigEndian16(value + 6);
    return true;
}

// The reply's field for an address attribute type, or null for any other type.
StunAddress* AddressField(StunReply& reply, uint16_t type) {
    switch (type) {
        case kStunMappedAddress:
            return &reply.mapped;
        case kStunResponseAddress:
            return &reply.responseAddress;
        case kStunSourceAddress:
            return &reply.source;
        case kStunChangedAddress:
            return &reply.changed;
        case kStunXorMappedAddress:
            return &reply.xorMapped;
        default:
            return nullptr;
    }
}

}  // namespace

std::string StunAddress::Dotted() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

std::string NewStunTransactionId() {
    std::string id(kStunTransactionIdSize, '\0');
    // If getrandom fails or returns fewer than 16 bytes, every byte is drawn again from
    // std::random_device, so the id is full length.
    if (getrandom(id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        std::random_device source;
        for (char& byte : id) {
            byte = static_cast<char>(source());
        }
    }
    return id;
}

std::string BuildStunBindingRequest(const std::string& transactionId) {
    std::string request(kStunTransactionIdOffset, '\0');
    request[1] = static_cast<char>(kStunBindingRequest);
    // Together with the resize, this pads a short id with zeros and cuts a long one, so the
    // request is 20 bytes.
    request += transactionId.substr(0, kStunTransactionIdSize);
    request.resize(kStunHeaderSize, '\0');
    return request;
}

StunReplyCheck ParseStunReply(const char* data, size_t length, StunReply& reply) {
    reply = StunReply{};
    if (data == nullptr || length < kStunHeaderSize) {
        return StunReplyCheck::TooShort;
    }
    reply.type = ReadBigEndian16(data);
    reply.length = ReadBigEndian16(data + 2);
    // Exact match only: trailing bytes or a cut datagram both fail. For example, a 32-byte
    // datagram needs a length word of 12.
    if (length != kStunHeaderSize + reply.length) {
        return StunReplyCheck::WrongLength;
    }
    size_t offset = kStunHeaderSize;
    while (offset < length) {
        if (length - offset < kAttributeHeaderSize) {
            return StunReplyCheck::AttributeOverrun;
        }
        const uint16_t type = ReadBigEndian16(data + offset);
        const size_t valueLength = ReadBigEndian16(data + offset + 2);
        const char* value = data + offset + kAttributeHeaderSize;
        offset += kAttributeHeaderSize;
        // The value pointer above is only read after this check has held.
        if (valueLength > length - offset) {
            return StunReplyCheck::AttributeOverrun;
        }
        offset += valueLength;
        // A repeated address attribute overwrites the earlier one; unknown types from 0x8000 up
        // are skipped.
        if (StunAddress* field = AddressField(reply, type)) {
            if (!ParseAddress(value, valueLength, *field)) {
                return StunReplyCheck::BadAddress;
            }
        } else if (type < kStunFirstOptionalAttribute) {
            return StunReplyCheck::UnknownAttribute;
        }
    }
    // Only MAPPED-ADDRESS decides usability; XOR-MAPPED-ADDRESS is kept but plays no part here.
    if (!reply.mapped.present || reply.mapped.address == 0 || reply.mapped.port == 0) {
        return StunReplyCheck::NoMappedAddress;
    }
    return StunReplyCheck::Usable;
}
