/*
 * A raw frame is a 0xFE byte, a stanza's XML, a 0xFF byte, a two-byte length (high byte first) and
 * that many data bytes. RawBlockSplitter::split takes input piece by piece and returns the XML for
 * the parser with the markers and data removed. It stores each data block with the offset and size
 * of its own frame's stanza, and holds back input that ends inside a frame. takeBlock hands out a
 * stored block by offset and size, and MakeRawFrame builds frames. The last test runs the whole
 * path through an ExtendedClient.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gloox/iq.h>
#include <gloox/iqhandler.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/RawBlockSplitter.h"
#include "core/xmpp/RawFrame.h"
#include "tests/support/FakeConnection.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// kStart opens a frame; kDataStart ends its XML and begins the length.
const std::string kStart(1, '\xFE');
const std::string kDataStart(1, '\xFF');

// Writes n as two bytes, high byte first: 300 gives 0x01 0x2C. Bits above 16 are lost.
std::string Length(size_t n) {
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
}

// One frame around xml and data, written out by hand.
std::string Frame(const std::string& xml, const std::string& data) {
    return kStart + xml + kDataStart + Length(data.size()) + data;
}

// The two chunks quote their attributes differently, so offset and size are read with either quote
// style.
const std::string kChunk = "<iq type='result' id='c1' offset='2048' size='4096'/>";
const std::string kSecondChunk = "<iq type='result' id='c2' offset=\"4096\" size=\"4096\"/>";

struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;  // handed to split one after the other
    std::vector<std::string> parsed;  // what each call returns for the parser
    std::vector<std::string> blocks;  // data of the stored blocks at the end
    std::string heldBack;             // input kept for the next piece at the end
};

std::vector<SplitCase> SplitCases() {
    // The data holds both marker bytes and a '<', which must be taken as data, not as a frame
    // start or XML. The length 6 is given explicitly.
    const std::string data = std::string("ab\xFE\xFF<c", 6);
    const std::string frame = Frame(kChunk, data);
    // Keeps the start byte, the XML, the data marker and only the first of the two length bytes.
    const std::string cutInLength = frame.substr(0, kStart.size() + kChunk.size() + 2);
    // All but the last data byte.
    const std::string shortOfData = frame.substr(0, frame.size() - 1);
    const std::string before = "<message to='a'><body>x</body></message>";
    // When input ends inside a frame, everything after the last complete frame is held back, even
    // XML in front of the frame. When no frame is left open, all XML is returned at once.
    return {
        {"input ends inside the length",
         {before + cutInLength, frame.substr(cutInLength.size())},
         {"", before + kChunk},
         {data},
         ""},
        {"input one byte short of the data",
         {shortOfData, frame.substr(shortOfData.size()) + "<presence/>"},
         {"", kChunk + "<presence/>"},
         {data},
         ""},
        {"two frames in one input",
         {Frame(kChunk, "one") + "<a/>" + Frame(kSecondChunk, "second") + "<b/>"},
         {kChunk + "<a/>" + kSecondChunk + "<b/>"},
         {"one", "second"},
         ""},
        {"a complete frame, then the start of another",
         {Frame(kChunk, "one") + "<a/>" + kStart + "<iq"},
         {kChunk},
         {"one"},
         "<a/>" + kStart + "<iq"},
        {"no frame at all: unchanged", {before}, {before}, {}, ""},
        {"0xFF outside a frame is an ordinary byte",
         {"<a>" + kDataStart + "</a>"},
         {"<a>" + kDataStart + "</a>"},
         {},
         ""},
        {"an empty data block", {Frame(kChunk, "")}, {kChunk}, {""}, ""},
    };
}

// Each case starts from a fresh splitter. parsed collects each call's return in order.
TEST(RawBlockSplitterTest, SplitsFramesOutOfTheInput) {
    for (const SplitCase& c : SplitCases()) {
        SCOPED_TRACE(c.name);
        RawBlockSplitter splitter;
        std::vector<std::string> parsed;
        for (const std::string& piece : c.pieces) {
            parsed.push_back(splitter.split(piece));
        }
        EXPECT_EQ(parsed, c.parsed);
        std::vector<std::string> blocks;
        for (const RawBlock& block : splitter.blocks()) {
            blocks.push_back(block.data);
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(splitter.partialInput(), c.heldBack);
    }
}

TEST(RawBlockSplitterTest, OffsetAndSizeComeFromEachFramesOwnStanza) {
    RawBlockSplitter splitter;
    // The unframed stanza in front carries an offset of its own, which must not be taken.
    splitter.split("<iq type='result' id='a' offset='99' size='1'/>" + Frame(kChunk, "one") +
                   Frame(kSecondChunk, "two") + Frame("<iq id='x'/>", "three") +
                   Frame("<iq offset='7'/>", "four"));
    std::vector<std::string> found;
    for (const RawBlock& block : splitter.blocks()) {
        found.push_back(std::to_string(block.offset) + "/" + std::to_string(block.size));
    }
    // A stanza without offset or size gives 0 for the missing value.
    EXPECT_THAT(found, ElementsAre("2048/4096", "4096/4096", "0/0", "7/0"));
}

TEST(RawBlockSplitterTest, TakeBlockDropsOlderBlocksAndLeavesDataOnNoMatch) {
    RawBlockSplitter splitter;
    std::string data = "untouched";
    // The return is 0 for an empty list. Below, it is 1 both with and without a match, so only
    // data and blocks() show whether a block was taken.
    EXPECT_EQ(splitter.takeBlock(data, 0, 0), 0);  // empty list

    splitter.split(Frame(kChunk, "one") + Frame(kSecondChunk, "two") +
                   Frame("<iq offset='8192' size='4096'/>", "three"));
    EXPECT_EQ(splitter.takeBlock(data, 1, 1), 1);  // no match: nothing copied, nothing dropped
    EXPECT_EQ(data, "untouched");
    EXPECT_EQ(splitter.blocks().size(), 3U);

    // A match takes that block and drops every block stored before it. Later blocks stay.
    EXPECT_EQ(splitter.takeBlock(data, 4096, 4096), 1);
    EXPECT_EQ(data, "two");
    ASSERT_EQ(splitter.blocks().size(), 1U);  // "one" was older and went with it
    EXPECT_EQ(splitter.blocks().front().data, "three");
}

TEST(RawBlockSplitterTest, MadeFramesSplitBackIntoStanzaAndData) {
    gloox::Tag iq("iq");
    iq.addAttribute("type", "set");
    iq.addAttribute("id", "up3");
    iq.addAttribute("offset", "6144");
    iq.addAttribute("size", "2048");
    std::string data(2048, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // 7 is odd, so 256 consecutive values of i give every byte value once. 2048 bytes give
        // each value 8 times.
        data[i] = static_cast<char>(i * 7);  // every byte value, 0xFE and 0xFF included
    }
    const std::string frame = MakeRawFrame(iq, data);
    EXPECT_EQ(frame, Frame(iq.xml(), data));

    RawBlockSplitter splitter;
    EXPECT_EQ(splitter.split(frame), iq.xml());
    std::string taken;
    EXPECT_EQ(splitter.takeBlock(taken, 6144, 2048), 1);
    EXPECT_EQ(taken, data);

    // A block of kMaxRawBlockSize fits, adding 4 bytes: two markers and two length bytes. One byte
    // more yields an empty string.
    EXPECT_EQ(MakeRawFrame(iq, std::string(kMaxRawBlockSize, 'x')).size(),
              iq.xml().size() + kMaxRawBlockSize + 4);
    EXPECT_EQ(MakeRawFrame(iq, std::string(kMaxRawBlockSize + 1, 'x')), "");
}

// The handler of a download request: takes its block when the IQ arrives.
class BlockTakingHandler : public gloox::IqHandler {
  public:
    // Holds a reference, so the client must outlive the handler.
    explicit BlockTakingHandler(ExtendedClient& client) : m_client(client) {}
    bool handleIq(const gloox::IQ&) override { return false; }
    void handleIqID(const gloox::IQ& iq, int context) override {
        std::string data;
        // Asks for the block from inside the answer's callback, where the block of the frame being
        // answered is available. data stays empty when there is none.
        m_client.takeBlock(data, 2048, 4096);
        taken.push_back(iq.id() + ":" + data);
    }
    std::vector<std::string> taken;

  private:
    ExtendedClient& m_client;
};

TEST(RawBlockSplitterTest, SessionHandsTheBlockToTheAnswersHandler) {
    auto client = std::make_unique<ExtendedClient>(gloox::JID("13800000000@mireval.test/mv"), "pw");
    client->setTrustedCertificate(FakeConnection::TrustedAuthority());
    auto* wire = new FakeConnection(client.get());
    client->setConnectionImpl(wire);
    client->connect(false);
    wire->deliver(FakeConnection::ServerStreamHeader("mireval.test"));

    BlockTakingHandler handler(*client);
    gloox::Tag request("iq");
    request.addAttribute("type", "get");
    request.addAttribute("id", "c1");
    client->sendTracked(&request, &handler, 65000);

    const std::string frame = Frame(kChunk, "chunk-bytes");
    // The first 10 bytes end inside the XML, so nothing reaches the handler until the rest
    // arrives.
    wire->deliver(frame.substr(0, 10));
    EXPECT_TRUE(handler.taken.empty());
    wire->deliver(frame.substr(10));
    EXPECT_THAT(handler.taken, ElementsAre("c1:chunk-bytes"));

    // A duplicate of that reply reaches nobody; its block must not be handed to the next
    // request of the same offset and size, nor a stanza's block to a stanza without one.
    wire->deliver(frame);
    request.addAttribute("id", "c2");
    client->sendTracked(&request, &handler, 65000);
    wire->deliver(Frame("<iq type='result' id='c2' offset='2048' size='4096'/>", "fresh-bytes"));
    request.addAttribute("id", "c3");
    client->sendTracked(&request, &handler, 65000);
    // The c3 answer comes without a frame, so its handler finds no block and records "c3:".
    wire->deliver("<iq type='result' id='c3' offset='2048' size='4096'/>");
    EXPECT_THAT(handler.taken, ElementsAre("c1:chunk-bytes", "c2:fresh-bytes", "c3:"));

    // XML the parser rejects inside a frame ends the stream with a parse error.
    wire->deliver(Frame("<iq <<", "x"));
    // The stream error sent names restricted-xml.
    EXPECT_THAT(wire->sent(), HasSubstr("restricted-xml"));
    EXPECT_NE(client->state(), gloox::StateConnected);
}

}  // namespace
