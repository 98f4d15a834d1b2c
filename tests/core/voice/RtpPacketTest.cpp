/*
 * Checks the RTP packet codec against exact bytes. BuildRtpPacket's output is compared with hex
 * text that HexBytes turns into bytes, and ParseRtpPacket is fed such bytes so each parsed field
 * can be compared. Building refuses a packet with neither payload nor extension, and an extension
 * too long for its length word. Parsing takes the header fields as they stand and refuses only
 * data shorter than what the header announces.
 */
#include "core/voice/RtpPacket.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/HexBytes.h"

namespace {

// Each row is one BuildRtpPacket call. The expected bytes are grouped as the 12-byte header (first
// byte, payload-type byte, sequence, timestamp, source id), then the extension profile, length and
// data, then the payload.
struct BuildCase {
    const char* name;
    uint16_t sequence;
    uint32_t timestamp;
    int payloadType;
    uint16_t profile;
    std::string extension;
    std::string payload;
    const char* bytes;  // "" when no packet is built
};

// Worked example: profile 300 is 0x012C and is written low byte first as 2c 01, with the extension
// length 2 as 02 00. The first byte changes from 80 to 90 once an extension is present. A
// 65536-byte extension overflows the 16-bit length word, so nothing is built.
TEST(RtpPacket, BuildsVoiceAndProbesByteForByte) {
    const BuildCase cases[] = {
        {"voice, direct path", 0, 10, 1, 0, "", "AB", "80 01 0000 0000000a 00000000 41 42"},
        {"voice, relayed path, high sequence", 0x1234, 20, 1, 0, "", std::string(1, '\0'),
         "80 01 1234 00000014 00000000 00"},
        {"probe: little-endian profile and byte length", 5, 10, 1, kRtpProbeProfile, "1380", "",
         "90 01 0005 0000000a 00000000 a100 0400 31333830"},
        {"probe answer", 0xFFFF, 10, 1, kRtpProbeAnswerProfile, "9", "",
         "90 01 ffff 0000000a 00000000 a200 0100 39"},
        {"extension and payload", 1, 10, 1, 300, "xy", "z",
         "90 01 0001 0000000a 00000000 2c01 0200 7879 7a"},
        {"payload type keeps seven bits, marker 0", 2, 10, 0x81, 0, "", "v",
         "80 01 0002 0000000a 00000000 76"},
        {"neither payload nor extension", 0, 10, 1, 0, "", "", ""},
        {"extension longer than its length word", 0, 10, 1, kRtpProbeProfile,
         std::string(65536, 'x'), "", ""},
    };
    // A row whose expected bytes are empty passes only when BuildRtpPacket returns no bytes at
    // all.
    for (const BuildCase& c : cases) {
        EXPECT_EQ(BuildRtpPacket(c.sequence, c.timestamp, c.payloadType, c.profile, c.extension,
                                 c.payload),
                  HexBytes(c.bytes))
            << c.name;
    }
}

struct ParseCase {
    const char* name;
    const char* bytes;
    bool parsed;
    int payloadType;
    uint16_t sequence;
    uint32_t timestamp;
    bool hasExtension;
    uint16_t profile;
    std::string extension;
    std::string payload;
};

// Payload type 127 comes from the low seven bits of 7f. A length word of 5 with only four
// extension bytes left is refused rather than truncated.
TEST(RtpPacket, ParsesTrustingTheHeaderAndRefusesWhatIsShorterThanIt) {
    const ParseCase cases[] = {
        {"voice", "80 01 0007 00000014 00000000 4f676753", true, 1, 7, 20, false, 0, "", "OggS"},
        {"probe", "90 01 0000 0000000a 00000000 a100 0200 3133", true, 1, 0, 10, true, 161, "13",
         ""},
        {"probe answer with trailing payload", "90 01 0001 0000000a 00000000 a200 0100 39 ff", true,
         1, 1, 10, true, 162, "9", "\xff"},
        {"header only: no payload", "80 01 0000 0000000a 00000000", true, 1, 0, 10, false, 0, "",
         ""},
        {"version, padding and CSRC count not looked at", "2f 7f 0102 01020304 99999999 00", true,
         127, 0x0102, 0x01020304, false, 0, "", std::string(1, '\0')},
        {"eleven bytes", "80 01 0000 0000000a 000000", false, 0, 0, 0, false, 0, "", ""},
        {"extension bit without the extension words", "90 01 0000 0000000a 00000000 a100", false, 0,
         0, 0, false, 0, "", ""},
        {"extension running past the datagram", "90 01 0000 0000000a 00000000 a100 0500 31323334",
         false, 0, 0, 0, false, 0, "", ""},
        {"empty", "", false, 0, 0, 0, false, 0, "", ""},
    };
    for (const ParseCase& c : cases) {
        const std::string bytes = HexBytes(c.bytes);
        RtpPacket packet;
        // ASSERT stops at the first wrong verdict, because comparing fields after a wrong accept
        // or refuse would say nothing.
        ASSERT_EQ(ParseRtpPacket(bytes.data(), bytes.size(), packet), c.parsed) << c.name;
        if (!c.parsed) {
            continue;
        }
        EXPECT_EQ(packet.payloadType, c.payloadType) << c.name;
        EXPECT_EQ(packet.sequence, c.sequence) << c.name;
        EXPECT_EQ(packet.timestamp, c.timestamp) << c.name;
        EXPECT_EQ(packet.hasExtension, c.hasExtension) << c.name;
        EXPECT_EQ(packet.extensionProfile, c.profile) << c.name;
        EXPECT_EQ(packet.extension, c.extension) << c.name;
        EXPECT_EQ(packet.payload, c.payload) << c.name;
    }
}

}  // namespace
