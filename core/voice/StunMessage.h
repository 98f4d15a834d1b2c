#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Classic STUN (the header and attribute layout of RFC 3489): the Binding Request the call
// engine sends and the reader of the replies.
constexpr size_t kStunHeaderSize = 20;
constexpr uint16_t kStunBindingRequest = 0x0001;
constexpr uint16_t kStunMappedAddress = 0x0001;
constexpr uint16_t kStunResponseAddress = 0x0002;
constexpr uint16_t kStunSourceAddress = 0x0004;
constexpr uint16_t kStunChangedAddress = 0x0005;
constexpr uint16_t kStunXorMappedAddress = 0x8020;
// Attribute types from here up may be skipped by a reader that does not know them.
constexpr uint16_t kStunFirstOptionalAttribute = 0x8000;

// An address attribute as sent: port and IPv4 address in host order, nothing un-XORed.
struct StunAddress {
    bool present = false;
    uint16_t port = 0;
    uint32_t address = 0;

    // The address as dotted text.
    std::string Dotted() const;
};

struct StunReply {
    uint16_t type = 0;
    uint16_t length = 0;
    StunAddress mapped;
    StunAddress responseAddress;
    StunAddress source;
    StunAddress changed;
    StunAddress xorMapped;
};

enum class StunReplyCheck {
    Usable,            // a MAPPED-ADDRESS with a non-zero address and port
    TooShort,          // fewer bytes than a header
    WrongLength,       // the datagram is not exactly header + length bytes
    AttributeOverrun,  // an attribute runs past the message
    BadAddress,        // an address attribute shorter than 8 bytes or not IPv4
    UnknownAttribute,  // an unknown attribute below 0x8000
    NoMappedAddress,   // well formed, but no usable MAPPED-ADDRESS (missing, or zero)
};

constexpr size_t kStunTransactionIdOffset = 4;
constexpr size_t kStunTransactionIdSize = 16;

// A transaction id of 16 bytes from the system's random source, new for each request.
std::string NewStunTransactionId();

// The 20-byte Binding Request: type 1, length 0, then the 16-byte transaction id.
std::string BuildStunBindingRequest(const std::string& transactionId);

// Reads a reply: attributes follow each other without padding, each 2 bytes type, 2 bytes
// length and the value. The message type is not compared; the asker compares the transaction
// id (bytes 4 to 19) with its request's.
StunReplyCheck ParseStunReply(const char* data, size_t length, StunReply& reply);
