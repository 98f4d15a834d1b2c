/*
 * Checks the STUN message layer with hand-built bytes. BuildStunBindingRequest must yield a bare
 * header around the given id, and NewStunTransactionId must give ids of the set size that differ.
 * ParseStunReply must give each malformed or incomplete Binding Response its own StunReplyCheck,
 * and must store the address attributes as they arrived.
 */
#include "core/voice/StunMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/HexBytes.h"

namespace {

// Header of a Binding Response with the given length field (hex), any transaction id.
std::string Reply(const char* length, const char* attributes) {
    // The length field is passed in rather than computed, so a case can make it disagree with its
    // attributes; a correct one counts attribute bytes only, e.g. 000c for the 12 bytes of
    // kMapped.
    return HexBytes(std::string("0101") + length + "a1a2a3a4a5a6a7a8a9aaabacadaeafb0" + attributes);
}

constexpr const char* kMapped = "0001 0008 0001 3502 c0a80102";  // 192.168.1.2:13570

TEST(StunMessage, BindingRequestCarriesAFreshRandomTransactionId) {
    const std::string id = HexBytes("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
    // A request is type 0001, a zero length field and the 16-byte id with no attributes, 20 bytes
    // in all.
    EXPECT_EQ(BuildStunBindingRequest(id), HexBytes("0001 0000") + id);
    const std::string first = NewStunTransactionId();
    const std::string second = NewStunTransactionId();
    EXPECT_EQ(first.size(), kStunTransactionIdSize);
    EXPECT_EQ(second.size(), kStunTransactionIdSize);
    // Two ids differing only rules out a fixed or repeated id; it does not measure randomness.
    EXPECT_NE(first, second);
}

// One row of the reply table: name labels a failing row, bytes is the whole datagram, check is the
// verdict ParseStunReply must return.
struct ReplyCase {
    const char* name;
    std::string bytes;
    StunReplyCheck check;
};

TEST(StunMessage, ReplyTable) {
    const std::string mapped = HexBytes(kMapped);
    // The odd-length rows show the parser steps by the declared length without rounding up to
    // four: in the 0x18 row the three padding bytes start a header of type 0000, which is refused
    // as unknown, while type 8022 is skipped.
    const ReplyCase cases[] = {
        {"mapped address", Reply("000c", kMapped), StunReplyCheck::Usable},
        {"one trailing byte", Reply("000c", kMapped) + '\0', StunReplyCheck::WrongLength},
        {"length field longer than the datagram", Reply("0010", kMapped),
         StunReplyCheck::WrongLength},
        {"nineteen bytes", Reply("0000", "").substr(0, 19), StunReplyCheck::TooShort},
        {"attribute header cut short", Reply("0002", "8022"), StunReplyCheck::AttributeOverrun},
        {"attribute value running past the message", Reply("000c", "0001 0009 0001 3502 c0a80102"),
         StunReplyCheck::AttributeOverrun},
        {"optional attribute of odd length, next one without padding",
         Reply("0015", "8022 0005 6162636465 0001 0008 0001 3502 c0a80102"),
         StunReplyCheck::Usable},
        {"padding after an odd length reads as an unknown attribute",
         Reply("0018", "8022 0005 6162636465 000000 0001 0008 0001 3502 c0a80102"),
         StunReplyCheck::UnknownAttribute},
        {"unknown required attribute",
         Reply("0014", "0022 0004 00000000 0001 0008 0001 3502 c0a80102"),
         StunReplyCheck::UnknownAttribute},
        {"IPv6 family", Reply("000c", "0001 0008 0002 3502 c0a80102"), StunReplyCheck::BadAddress},
        {"address shorter than eight bytes", Reply("0008", "0001 0004 0001 3502"),
         StunReplyCheck::BadAddress},
        {"bad changed address",
         Reply("0018", "0005 0008 0002 0d96 0a000001 0001 0008 0001 3502 c0a80102"),
         StunReplyCheck::BadAddress},
        {"no attributes", Reply("0000", ""), StunReplyCheck::NoMappedAddress},
        {"source address only", Reply("000c", "0004 0008 0001 0d96 0a000001"),
         StunReplyCheck::NoMappedAddress},
        {"mapped address 0.0.0.0", Reply("000c", "0001 0008 0001 3502 00000000"),
         StunReplyCheck::NoMappedAddress},
        {"mapped port 0", Reply("000c", "0001 0008 0001 0000 c0a80102"),
         StunReplyCheck::NoMappedAddress},
        {"every address attribute",
         Reply("003c",
               "0002 0008 0001 0001 01010101 0004 0008 0001 0d96 0a000001 "
               "0005 0008 0001 0d97 0a000002 8020 0008 0001 1410 e1ba a546 0001 0008 0001 3502 "
               "c0a80102"),
         StunReplyCheck::Usable},
        {"message type not compared",
         HexBytes("0111 000c a1a2a3a4a5a6a7a8a9aaabacadaeafb0") + mapped, StunReplyCheck::Usable},
    };
    // EXPECT rather than ASSERT, with the row name attached, so one run reports every mismatching
    // row.
    for (const ReplyCase& c : cases) {
        StunReply reply;
        EXPECT_EQ(ParseStunReply(c.bytes.data(), c.bytes.size(), reply), c.check) << c.name;
        // Every Usable row carries the kMapped bytes, so one expected address serves them all.
        if (c.check == StunReplyCheck::Usable) {
            EXPECT_EQ(reply.mapped.Dotted(), "192.168.1.2") << c.name;
            EXPECT_EQ(reply.mapped.port, 13570) << c.name;
        }
    }
}

TEST(StunMessage, AddressAttributesAreKeptAsSent) {
    // 0x30 is 48 bytes: four attributes of 4 header and 8 value bytes each.
    const std::string bytes = Reply("0030",
                                    "0004 0008 0001 0d96 0a000001 0005 0008 0001 0d97 0a000002 "
                                    "8020 0008 0001 1410 e1ba a546 0001 0008 0001 3502 c0a80102");
    StunReply reply;
    ASSERT_EQ(ParseStunReply(bytes.data(), bytes.size(), reply), StunReplyCheck::Usable);
    EXPECT_EQ(reply.type, 0x0101);
    EXPECT_EQ(reply.length, 0x30);
    EXPECT_EQ(reply.source.Dotted() + ":" + std::to_string(reply.source.port), "10.0.0.1:3478");
    EXPECT_EQ(reply.changed.Dotted() + ":" + std::to_string(reply.changed.port), "10.0.0.2:3479");
    // Kept without un-XORing.
    EXPECT_TRUE(reply.xorMapped.present);
    EXPECT_EQ(reply.xorMapped.port, 0x1410);
    EXPECT_EQ(reply.xorMapped.address, 0xe1baa546u);
    // No RESPONSE-ADDRESS was sent, so present stays false while the reply is still Usable.
    EXPECT_FALSE(reply.responseAddress.present);
}

}  // namespace
