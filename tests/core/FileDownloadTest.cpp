// The download half of the file engine over a scripted connection: requests as sent, chunk
// replies as framed by the server, the window, stalls on the injectable clock, the checks
// before a file is reported, the offline list, room offers and the album's fetches.
#include <gloox/base64.h>
#include <gloox/sha.h>
#include <gloox/tag.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"
#include "core/files/EncodeSpeexFile.h"
#include "core/xmpp/RawFrame.h"
#include "tests/core/files/ClipTestSupport.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MockHandlers.h"
#include "tests/support/RecordingMessageHandler.h"

namespace {

using testing::_;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pointee;
using testing::StartsWith;
using testing::StrEq;

using Files = COfflineFileT<CXmppClient, CXmppClient>;
using RoomFiles = CRoomFileT<CXmppClient>;
using Album = CPhotosT<CXmppClient>;

// The sender of every one-to-one offer in these tests; the failure events name it.
constexpr const char* kPeer = "13900000000@mireval.test";

// A file's hash in the offers, the chunk requests and the receipts is this hex SHA-1 of its bytes.
std::string Sha1(const std::string& bytes) {
    gloox::SHA sha;
    sha.feed(bytes);
    return sha.hex();
}

// Bytes whose every position differs from its neighbours, so a misplaced chunk shows.
std::string Pattern(size_t size, int seed = 1) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 17 + i / 251) & 0xFF);
    }
    return bytes;
}

// A file that cannot be opened reads as an empty string. The tests rely on this for files that are
// not yet written or were removed.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file events of the message handler as short texts.
class FileEvents : public RecordingMessageHandler {
  public:
    // Each offer of a call becomes one event, with "of <count>" giving the size of the batch. An
    // offer without a time yields two spaces in a row, as the offline-list test expects.
    void OnFileOffers(const OfflineFileInfo* files, int count) override {
        for (int i = 0; i < count; ++i) {
            const OfflineFileInfo& f = files[i];
            events.push_back("offer " + std::string(f.from) + " " + f.hash + " " + f.name + " " +
                             f.time + " " + std::to_string(f.kind) + " " + std::to_string(f.size) +
                             " " + std::to_string(f.groupId) + "/" + std::to_string(f.groupCount) +
                             "/" + std::to_string(f.groupIndex) + " of " + std::to_string(count));
        }
    }
    // Records the file as a normal report, then answers `confirmsItself`. With 1, the client sends
    // no receipt until ConfirmReceived is called.
    int OnFileReceivedUnconfirmed(const ReceivedFileInfo* file) override {
        OnFileReceived(file);
        return confirmsItself;
    }
    void OnFileReceived(const ReceivedFileInfo* file) override {
        received.push_back(*file);
        paths.emplace_back(file->path);
        // Room files report no downloaded path; they are recorded as an empty string.
        downloadedPaths.emplace_back(file->downloadedPath != nullptr ? file->downloadedPath : "");
        events.push_back("received " + std::string(file->hash));
    }
    void OnFileReceiveProgress(const char* hash, const char*, int received, int size) override {
        events.push_back("progress " + std::string(hash) + " " + std::to_string(received) + "/" +
                         std::to_string(size));
    }
    void OnFileTransferFailed(const char* hash, const char* from) override {
        events.push_back("failed " + std::string(hash) + " " + from);
    }

    int confirmsItself = 0;                  // what OnFileReceivedUnconfirmed answers
    std::vector<ReceivedFileInfo> received;  // its texts are valid only during the call
    // Paths in the order the files were reported; the group tests compare this order.
    std::vector<std::string> paths;
    std::vector<std::string> downloadedPaths;
};

class FileDownloadTest : public testing::Test {
  protected:
    void SetUp() override {
        // The old folder and anything earlier runs left in it are removed first, so the folder
        // listing in the clip test sees only this test's files. TestFolder is then asked again for
        // the folder to use.
        folder = cliptest::TestFolder();
        std::filesystem::remove_all(folder);
        folder = cliptest::TestFolder();
        CXmppClient& client = session.client();
        client.SetClock(&clock);
        client.SetMessageHandler(&events);
        client.SetMUCRoomHandler(&rooms);
        client.SetUserinfoHandler(&album);
        ASSERT_EQ(client.SetFileFolder(folder.c_str()), ResultOk);
        // The connection's own traffic is dropped, so later sent text holds only what the tests
        // cause.
        session.Connect();
        session.TakeSent();
    }

    // The client seen as its one-to-one file engine through the `Files` base.
    Files& files() { return session.client(); }

    // Queues the download of an offered file from kPeer.
    std::string Offer(const std::string& hash, int size, int kind = 1, const char* name = "a.jpg",
                      int group = 0, int count = 0, int index = 0) {
        // `offer.hash` points into the `hash` argument. It is valid only during this call, which
        // is when Download reads it.
        OfflineFileInfo offer;
        offer.from = kPeer;
        offer.hash = hash.c_str();
        offer.name = name;
        offer.kind = kind;
        offer.size = size;
        offer.groupId = group;
        offer.groupCount = count;
        offer.groupIndex = index;
        std::string path;
        // `path` receives the local file the download will fill; a second offer of the same hash
        // returns the same path.
        EXPECT_EQ(files().Download(&offer, &path, 0), ResultOk);
        return path;
    }

    // Pumps the one-to-one object `times` times; returns the chunk requests sent, as
    // "<hash>@<offset>#<id>".
    std::vector<std::string> Pump(int times = 1) {
        // Several pumps in a row show whether the window lets out more requests. Everything sent
        // is also kept in `sentSincePumped`, so receipts sent during a pump still reach the next
        // TakeSent.
        for (int i = 0; i < times; ++i) {
            files().PumpTransfers();
        }
        const std::string sent = session.TakeSent();
        sentSincePumped += sent;
        return Requests(sent);
    }
    // Everything sent since the last call, the requests that Pump read included.
    std::string TakeSent() {
        std::string sent = std::move(sentSincePumped) + session.TakeSent();
        // A moved-from string is in an unspecified state, so clearing it makes the buffer reliably
        // empty.
        sentSincePumped.clear();
        return sent;
    }
    static std::vector<std::string> Requests(const std::string& sent) {
        std::vector<std::string> requests;
        const std::regex request(
            "<iq [^>]*id='([^']+)'[^>]*><[a-z]+ xmlns='[^']+'><f[a-z]* h[a-z]*='([^']+)'"
            "[^>]* offset='([0-9]+)' size='2048'/>");
        for (auto it = std::sregex_iterator(sent.begin(), sent.end(), request);
             it != std::sregex_iterator(); ++it) {
            requests.push_back((*it)[2].str() + "@" + (*it)[3].str() + "#" + (*it)[1].str());
        }
        return requests;
    }

    // The server's chunk reply to request `id`, framed with its data.
    static std::string ChunkReply(const std::string& id, const std::string& hash, int offset,
                                  const std::string& data, bool end, const std::string& extra = "",
                                  const std::string& element = "offline",
                                  const std::string& from = "mireval.test") {
        gloox::Tag iq("iq");
        iq.addAttribute("type", "result");
        iq.addAttribute("id", id);
        iq.addAttribute("from", from);
        // The album's chunk uses the short names d and h; the room and offline forms use data and
        // hash, under their own namespaces.
        const bool album = element == "p";
        const char* xmlns = album               ? "x:p"
                            : element == "room" ? "xmpp:room:file"
                                                : "xmpp:offline:file";
        auto* transfer = new gloox::Tag(&iq, element, "xmlns", xmlns);
        auto* chunk = new gloox::Tag(transfer, album ? "d" : "data");
        chunk->addAttribute(album ? "h" : "hash", hash);
        chunk->addAttribute("offset", offset);
        // The size attribute always equals the bytes framed. The "short block" case therefore
        // declares 2047 bytes at offset 0, where 2048 were asked for.
        chunk->addAttribute("size", static_cast<int>(data.size()));
        if (end) {
            chunk->addAttribute("end", "1");
        }
        std::string frame = MakeRawFrame(iq, data);
        if (!extra.empty()) {  // attributes written into the chunk element
            // The text is spliced in just before the data element's "/>" that precedes the closing
            // transfer element. For example, "error='1'" gives `... size='2048'
            // error='1'/></offline>`.
            frame.insert(frame.find("/></" + element), " " + extra);
        }
        return frame;
    }
    static std::string ErrorTyped(std::string reply) {
        // 13 is the length of "type='result'". Only the first occurrence, which is the iq's own
        // type, is replaced.
        return reply.replace(reply.find("type='result'"), 13, "type='error'");
    }
    // Feeds the reply for request "<hash>@<offset>#<id>" with the file's bytes there.
    void Answer(const std::string& request, const std::string& bytes) {
        const std::string hash = request.substr(0, request.find('@'));
        const int offset = std::stoi(request.substr(request.find('@') + 1));
        const std::string id = request.substr(request.find('#') + 1);
        // At most 2048 bytes from the offset, with the end flag set once they reach the file's
        // end. For 6145 bytes, offset 6144 yields one byte with the end flag; offset 4096 yields
        // 2048 bytes without it.
        const std::string chunk = bytes.substr(static_cast<size_t>(offset), 2048);
        session.Feed(ChunkReply(id, hash, offset, chunk,
                                static_cast<size_t>(offset) + chunk.size() >= bytes.size()));
    }
    // Fetches a whole queued file: pumps and answers every request until none comes. Each
    // time the file is asked for from its start again, the next of `attempts` is served (the
    // last one once they run out). Returns how many times it was asked for from the start.
    int FetchAll(const std::vector<std::string>& attempts) {
        // `starts` counts the requests at offset 0, and `attempts[min(starts, size) - 1]` is
        // served. With {bad, good}, the first start gets bad and the refetch from 0 gets good;
        // with one attempt, every start gets it. The first request seen must be at offset 0. The
        // loop stops at the first pump that sends nothing.
        int starts = 0;
        for (std::vector<std::string> requests = Pump(); !requests.empty(); requests = Pump()) {
            for (const std::string& request : requests) {
                if (request.find("@0#") != std::string::npos) {
                    ++starts;
                }
                const size_t attempt =
                    std::min<size_t>(static_cast<size_t>(starts), attempts.size());
                Answer(request, attempts[attempt - 1]);
            }
        }
        return starts;
    }
    int FetchAll(const std::string& bytes) { return FetchAll(std::vector<std::string>{bytes}); }
    // Counts each occurrence of the receipt element for that hash; a search starts one past the
    // previous match.
    size_t ReceiptsSent(const std::string& sent, const std::string& hash) {
        size_t count = 0;
        const std::string receipt = "<rv h='" + hash + "'/>";
        for (size_t at = sent.find(receipt); at != std::string::npos;
             at = sent.find(receipt, at + 1)) {
            ++count;
        }
        return count;
    }

    FakeSession session;
    ManualClock clock;
    FileEvents events;
    // NiceMock keeps the room and album callbacks that a test does not expect from producing
    // warnings.
    testing::NiceMock<MockMUCRoomHandler> rooms;
    testing::NiceMock<MockUserinfoHandler> album;
    std::string folder;
    std::string sentSincePumped;
};

TEST_F(FileDownloadTest, TheWindowHoldsOneRequestBeforeDataAndTwoAfter) {
    // 6145 bytes is three full chunks plus one byte at offset 6144, so four requests are needed.
    const std::string bytes = Pattern(6145);
    const std::string hash = Sha1(bytes);
    Offer(hash, 6145);

    EXPECT_THAT(Pump(3), ElementsAre(hash + "@0#gof0"));
    Answer(hash + "@0#gof0", bytes);
    EXPECT_THAT(Pump(3), ElementsAre(hash + "@2048#gof1", hash + "@4096#gof2"));
    Answer(hash + "@2048#gof1", bytes);
    EXPECT_THAT(Pump(3), ElementsAre(hash + "@6144#gof3"));
    Answer(hash + "@6144#gof3", bytes);  // out of order: offset 4096 is still missing
    EXPECT_THAT(events.events, Not(testing::Contains(StartsWith("received"))));
    Answer(hash + "@4096#gof2", bytes);

    // Progress counts the bytes held, not a contiguous prefix: after the one-byte chunk at 6144
    // arrives ahead of offset 4096, it reads 4097, and 6145 once the gap is filled. The file is
    // reported only after that.
    EXPECT_THAT(events.events,
                ElementsAre("progress " + hash + " 2048/6145", "progress " + hash + " 4096/6145",
                            "progress " + hash + " 4097/6145", "progress " + hash + " 6145/6145",
                            "received " + hash));
    ASSERT_EQ(events.paths.size(), 1U);
    EXPECT_EQ(ReadWhole(events.paths[0]), bytes);
    EXPECT_EQ(events.downloadedPaths[0], events.paths[0]);
    // One receipt for the whole file, and after it no request is left.
    EXPECT_EQ(ReceiptsSent(TakeSent(), hash), 1U);
    EXPECT_THAT(Pump(3), IsEmpty());
}

// A file offered while its receiver was away is offered twice at its login (the kept offer and
// the offline list): asked for twice while it downloads, it downloads and is reported once.
TEST_F(FileDownloadTest, AFileAskedForAgainWhileItDownloadsComesOnce) {
    const std::string bytes = Pattern(5000);
    const std::string hash = Sha1(bytes);
    const std::string path = Offer(hash, 5000);
    // The second offer of the same hash does not start a second download.
    EXPECT_EQ(Offer(hash, 5000), path) << "the second request names the file already coming";
    EXPECT_EQ(FetchAll(bytes), 1);

    EXPECT_THAT(events.events, testing::Contains("received " + hash).Times(1));
    ASSERT_EQ(events.paths.size(), 1U);
    EXPECT_EQ(ReadWhole(path), bytes);
    EXPECT_EQ(ReceiptsSent(TakeSent(), hash), 1U);
}

TEST_F(FileDownloadTest, SmallFilesNeedOneRequestPerStartedChunk) {
    struct Case {
        int size;
        std::vector<int> offsets;
    };
    for (const Case& c : std::vector<Case>{
             {1, {0}}, {2048, {0}}, {2049, {0, 2048}}, {3000, {0, 2048}}, {4096, {0, 2048}}}) {
        const std::string bytes = Pattern(static_cast<size_t>(c.size), c.size);
        const std::string hash = Sha1(bytes);
        Offer(hash, c.size);
        std::vector<int> offsets;
        for (std::vector<std::string> requests = Pump(); !requests.empty(); requests = Pump()) {
            for (const std::string& request : requests) {
                offsets.push_back(std::stoi(request.substr(request.find('@') + 1)));
                Answer(request, bytes);
            }
        }
        EXPECT_EQ(offsets, c.offsets) << c.size;
        ASSERT_FALSE(events.paths.empty()) << c.size;
        EXPECT_EQ(ReadWhole(events.paths.back()), bytes) << c.size;
    }
    EXPECT_EQ(events.paths.size(), 5U);
}

TEST_F(FileDownloadTest, RepliesThatCarryNoUsableChunkMoveNothing) {
    const std::string bytes = Pattern(3000);
    const std::string hash = Sha1(bytes);
    const std::string path = Offer(hash, 3000);
    ASSERT_THAT(Pump(), ElementsAre(hash + "@0#gof0"));
    const std::string chunk = bytes.substr(0, 2048);

    struct Case {
        const char* name;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"error code", ChunkReply("gof0", hash, 0, chunk, false, "error='1'")},
        {"no block",
         "<iq type='result' id='gof0' from='mireval.test'><offline "
         "xmlns='xmpp:offline:file'><data hash='" +
             hash + "' offset='0' size='2048'/></offline></iq>"},
        {"unknown hash", ChunkReply("gof0", Sha1("other"), 0, chunk, false)},
        {"short block", ChunkReply("gof0", hash, 0, chunk.substr(1), false)},
        {"error answer", ErrorTyped(ChunkReply("gof0", hash, 0, chunk, false))},
    };
    for (const Case& c : cases) {
        // gof0 is registered again as an awaited answer before each reply, so every case reaches
        // the chunk handling as the answer to that one request.
        session.client().Session()->expectAnswer("gof0", "mireval.test",
                                                 session.client().IqRouter(), ContextOfflineChunk);
        session.Feed(c.reply);
        EXPECT_THAT(events.events, IsEmpty()) << c.name;
        // No rejected reply opens the window wider.
        EXPECT_THAT(Pump(), IsEmpty()) << c.name;  // the second request waits for data
    }
    // The local file is still empty after all five rejected replies.
    EXPECT_EQ(ReadWhole(path), "");

    // The good reply moves it on.
    session.client().Session()->expectAnswer("gof0", "mireval.test", session.client().IqRouter(),
                                             ContextOfflineChunk);
    session.Feed(ChunkReply("gof0", hash, 0, chunk, false));
    EXPECT_THAT(events.events, ElementsAre("progress " + hash + " 2048/3000"));
}

TEST_F(FileDownloadTest, EndFlagWithBytesMissingCompletesNothing) {
    const std::string bytes = Pattern(3000);
    const std::string hash = Sha1(bytes);
    Offer(hash, 3000);
    ASSERT_THAT(Pump(), ElementsAre(hash + "@0#gof0"));
    // 2048 of 3000 bytes carry the end flag. Progress counts them, but the file is not complete,
    // and the next request asks for offset 2048.
    session.Feed(ChunkReply("gof0", hash, 0, bytes.substr(0, 2048), true));  // END too early
    EXPECT_THAT(events.events, ElementsAre("progress " + hash + " 2048/3000"));
    EXPECT_THAT(Pump(), ElementsAre(hash + "@2048#gof1"));
    Answer(hash + "@2048#gof1", bytes);
    EXPECT_THAT(events.events.back(), "received " + hash);
}

TEST_F(FileDownloadTest, DuplicateReplyNeverFeedsTheNextDownload) {
    const std::string first = Pattern(100, 1);
    const std::string second = Pattern(100, 2);
    Offer(Sha1(first), 100);
    ASSERT_THAT(Pump(), ElementsAre(Sha1(first) + "@0#gof0"));
    const std::string reply = ChunkReply("gof0", Sha1(first), 0, first, true);
    session.Feed(reply);
    ASSERT_EQ(events.paths.size(), 1U);

    // The repeat arrives after the first download has finished. The second download's first
    // request also uses id gof0, so a reply kept from before would be taken as its data; the check
    // on the second file's bytes rules that out.
    session.Feed(reply);  // the server sends it again: nobody waits for it
    Offer(Sha1(second), 100);
    ASSERT_THAT(Pump(), ElementsAre(Sha1(second) + "@0#gof0"));
    session.Feed(ChunkReply("gof0", Sha1(second), 0, second, true));

    ASSERT_EQ(events.paths.size(), 2U);
    EXPECT_EQ(ReadWhole(events.paths[1]), second);
    EXPECT_THAT(events.events, Not(testing::Contains(StartsWith("failed"))));
}

TEST_F(FileDownloadTest, BytesThatAreNotTheOfferedFileAreFetchedAgainThenFail) {
    const std::string good = Pattern(3000, 1);
    const std::string bad = Pattern(3000, 2);
    const std::string hash = Sha1(good);

    // Wrong once, right the second time: reported once, with the right bytes.
    Offer(hash, 3000);
    // Two starts: the wrong bytes are dropped, and the whole file is fetched again from offset 0.
    EXPECT_EQ(FetchAll({bad, good}), 2);
    ASSERT_EQ(events.paths.size(), 1U);
    EXPECT_EQ(ReadWhole(events.paths[0]), good);
    EXPECT_EQ(ReceiptsSent(TakeSent(), hash), 1U);

    // Wrong every time: three fetches, then a visible failure and no file left behind.
    events.events.clear();
    const std::string path = Offer(hash, 3000);
    // After the third fetch of wrong bytes, the file fails, its partial file is removed and no
    // receipt is sent.
    EXPECT_EQ(FetchAll(bad), 3);
    EXPECT_THAT(events.events, testing::Contains("failed " + hash + " " + kPeer));
    EXPECT_THAT(events.events, Not(testing::Contains(StartsWith("received"))));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ReceiptsSent(TakeSent(), hash), 0U);
}

TEST_F(FileDownloadTest, StallsAskAgainRotateAndFinallyFail) {
    const std::string other = Pattern(100);
    const std::string stuck = Sha1(Pattern(5000));
    const std::string path = Offer(stuck, 5000);
    Offer(Sha1(other), 100);

    // Each call moves the clock, then pumps twice, so every line below is one point in time.
    auto at = [&](int seconds) {
        clock.Advance(seconds);
        return Pump(2);
    };
    // While the stuck file holds its turn, the other offer is not asked for.
    EXPECT_THAT(Pump(2), ElementsAre(stuck + "@0#gof0"));
    EXPECT_THAT(at(19), IsEmpty());
    EXPECT_THAT(at(1), ElementsAre(stuck + "@0#gof0"));         // 20 s: asked again
    EXPECT_THAT(at(20), ElementsAre(stuck + "@0#gof0"));        // 40 s: asked again
    EXPECT_THAT(at(20), ElementsAre(Sha1(other) + "@0#gof0"));  // 60 s: the other one's turn
    Answer(Sha1(other) + "@0#gof0", other);
    EXPECT_TRUE(events.Has("received " + Sha1(other)));

    EXPECT_THAT(Pump(2), ElementsAre(stuck + "@0#gof0"));  // its turn again, a new stall timer
    EXPECT_THAT(at(19), IsEmpty());
    EXPECT_THAT(at(1), ElementsAre(stuck + "@0#gof0"));   // fourth stall
    EXPECT_THAT(at(20), ElementsAre(stuck + "@0#gof0"));  // fifth stall
    EXPECT_FALSE(events.Has("failed " + stuck + " " + kPeer));
    EXPECT_THAT(at(20), IsEmpty());  // sixth stall: given up
    EXPECT_TRUE(events.Has("failed " + stuck + " " + kPeer));
    EXPECT_FALSE(std::filesystem::exists(path));
    // After giving up, no request for either file goes out.
    EXPECT_THAT(at(20), IsEmpty());
}

TEST_F(FileDownloadTest, ReconnectionAsksAgainForWhatWasInFlight) {
    const std::string bytes = Pattern(3000);
    const std::string hash = Sha1(bytes);
    Offer(hash, 3000);
    ASSERT_THAT(Pump(), ElementsAre(hash + "@0#gof0"));
    // After this connection event, the request in flight is sent again with the same offset and
    // id.
    files().OnConnectionEvent(7);
    EXPECT_THAT(Pump(), ElementsAre(hash + "@0#gof0"));
}

TEST_F(FileDownloadTest, EveryFileOfAGroupIsReportedOnceTheGroupIsWhole) {
    const std::vector<std::string> parts = {Pattern(10, 1), Pattern(20, 2), Pattern(30, 3)};
    // They arrive last index first; they are reported in their order within the group.
    for (int index : {2, 0, 1}) {
        Offer(Sha1(parts[index]), static_cast<int>(parts[index].size()), 1, "p.jpg", 77, 3, index);
        FetchAll(parts[index]);
        // Nothing of the group is reported until its last missing file, index 1, is whole; then
        // all three are reported in group order.
        if (index != 1) {
            EXPECT_TRUE(events.paths.empty());
        }
    }
    const std::string sent = TakeSent();
    ASSERT_EQ(events.paths.size(), 3U);
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(ReadWhole(events.paths[i]), parts[i]) << i;
        EXPECT_EQ(ReceiptsSent(sent, Sha1(parts[i])), 1U) << i;
    }
}

// One file of a group that never comes whole is reported failed; the rest of the group is still
// reported and receipted once every file of it has ended either way.
TEST_F(FileDownloadTest, AGroupWithAFailedFileStillReportsTheFilesThatCame) {
    const std::vector<std::string> parts = {Pattern(10, 1), Pattern(20, 2), Pattern(30, 3)};
    // The failing file either receives bytes that never match (three fetches, then it fails) or
    // gets no answer until it is given up.
    auto fetchParts = [&](int failing, bool stalls) {
        for (int index = 0; index < 3; ++index) {
            Offer(Sha1(parts[index]), static_cast<int>(parts[index].size()), 1, "p.jpg", 77, 3,
                  index);
            if (index != failing) {
                FetchAll(parts[index]);
            } else if (!stalls) {
                FetchAll(Pattern(parts[index].size(), 9));  // bytes that never match
            } else {  // no answer ever comes: it is given up after its sixth stall
                const std::string failed = "failed " + Sha1(parts[index]) + " " + kPeer;
                // At most 20 rounds of a pump and 20 seconds; the loop stops as soon as the
                // failure is reported.
                for (int step = 0; step < 20 && !events.Has(failed); ++step) {
                    Pump();
                    clock.Advance(20);
                }
            }
        }
    };
    // (failing file, whether it stalls rather than arriving wrong)
    for (const auto& [failing, stalls] :
         std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}) {
        // `paths` must be cleared too, because the comparison below reads every reported path.
        events.events.clear();
        events.paths.clear();
        fetchParts(failing, stalls);
        const std::string sent = TakeSent();
        const std::string failed = Sha1(parts[failing]);
        EXPECT_TRUE(events.Has("failed " + failed + " " + kPeer)) << failing;
        EXPECT_FALSE(events.Has("received " + failed)) << failing;
        EXPECT_EQ(ReceiptsSent(sent, failed), 0U) << failing;
        std::vector<std::string> expected;
        for (int index = 0; index < 3; ++index) {
            if (index != failing) {
                expected.push_back(parts[index]);
                EXPECT_TRUE(events.Has("received " + Sha1(parts[index]))) << failing << index;
                EXPECT_EQ(ReceiptsSent(sent, Sha1(parts[index])), 1U) << failing << index;
            }
        }
        std::vector<std::string> reported;
        for (const std::string& path : events.paths) {
            reported.push_back(ReadWhole(path));
        }
        EXPECT_EQ(reported, expected) << "in their order within the group; failing " << failing;
    }
}

// A clip is kept as it came, decoded only to be played: what a stranger's clip costs the disk is
// its own bytes, whatever rate, channels and length it claims (a WAV of a few kilobytes of
// stereo at 48 kHz would be hundreds of times larger).
TEST_F(FileDownloadTest, VoiceClipIsReportedAsItCameAndABrokenOneNotAtAll) {
    const struct {
        int rate;
        int channels;
        double seconds;
        bool ours;  // made by the program's encoder, else by Debian's speexenc
    } cases[] = {{8000, 1, 1.5, true}, {48000, 2, 3.2, false}};
    for (const auto& c : cases) {
        const std::string wav = cliptest::PathInTestFolder("source.wav");
        const std::string clipPath = cliptest::PathInTestFolder("source.spx");
        cliptest::WriteFile(
            wav, cliptest::WavBytes(cliptest::SpeechLikeSamples(c.rate, c.channels, c.seconds),
                                    c.rate, c.channels));
        if (c.ours) {
            ASSERT_NE(EncodeSpeexFile(wav.c_str(), clipPath.c_str(), nullptr), 0);
        } else {
            ASSERT_EQ(cliptest::RunTool({"speexenc", "--vbr", "--dtx", wav, clipPath}), 0);
        }
        const std::string clip = ReadWhole(clipPath);
        // The source files are removed, so that the listing of the folder afterwards should hold
        // only the download.
        std::filesystem::remove(wav);
        std::filesystem::remove(clipPath);
        events.received.clear();
        events.paths.clear();
        events.downloadedPaths.clear();

        // Kind 2 with a name that has no extension is stored with ".ogg".
        const std::string downloaded = Offer(Sha1(clip), static_cast<int>(clip.size()), 2, "clip");
        EXPECT_THAT(downloaded, EndsWith(".ogg"));
        FetchAll(clip);
        ASSERT_EQ(events.received.size(), 1U) << c.rate;
        const ReceivedFileInfo& info = events.received[0];
        EXPECT_EQ(events.paths[0], downloaded) << c.rate;
        EXPECT_EQ(events.downloadedPaths[0], downloaded) << c.rate;
        EXPECT_EQ(info.kind, 2);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.bitsPerSample, 16);
        EXPECT_EQ(info.durationSeconds, int(c.seconds)) << c.rate;
        EXPECT_EQ(ReceiptsSent(TakeSent(), Sha1(clip)), 1U);
        std::vector<std::string> kept;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            kept.push_back(file.path().string());
        }
        EXPECT_EQ(kept, std::vector<std::string>{downloaded}) << "nothing but the clip";
        // Removed, so the next case's listing sees only its own clip.
        std::filesystem::remove(downloaded);
    }

    // Bytes that are no clip: the file arrives whole but is neither reported nor confirmed.
    const std::string noise = Pattern(500);
    // `received` still holds the last clip from the loop above, so a size of 1 afterwards shows
    // this file was never reported.
    Offer(Sha1(noise), 500, 2, "clip.ogg");
    FetchAll(noise);
    EXPECT_TRUE(events.Has("progress " + Sha1(noise) + " 500/500"));
    EXPECT_EQ(events.received.size(), 1U);
    EXPECT_EQ(ReceiptsSent(TakeSent(), Sha1(noise)), 0U);
}

TEST_F(FileDownloadTest, LocalNamesTakeOnlyAShortPlainExtensionAndNeverATakenName) {
    struct Case {
        const char* name;
        int kind;
        const char* extension;
    };
    const std::vector<Case> cases = {
        {"photo.PNG", 1, ".PNG"},
        {"clip", 2, ".ogg"},
        {"card", 5, ".zip"},
        {"a.b/../../x", 1, ".jpg"},
        {"../../etc/passwd", 3, ".tmp"},
        {"x.verylongext", 4, ".tmp"},
        {"x.j pg", 1, ".jpg"},
        {"x.", 2, ".ogg"},
        {"note.txt/", 0, ".tmp"},
        {"", 1, ".jpg"},
    };
    // The first name the counter gives is already taken: it stays as it was.
    const std::string taken = folder + "f4240_1.PNG";
    // The file is written before any offer; the end of the test checks that no offer is given its
    // path and that its contents are unchanged.
    cliptest::WriteFile(taken, {'k', 'e', 'e', 'p'});
    for (const Case& c : cases) {
        // Hashing the name gives every case its own hash. The extension follows the cases above:
        // "photo.PNG" keeps ".PNG" as written, while a long, spaced, empty or path-bearing
        // extension falls back to the kind's own, e.g. ".tmp" for "x.verylongext".
        const std::string path = Offer(Sha1(c.name), 10, c.kind, c.name);
        EXPECT_THAT(path, AllOf(StartsWith(folder), EndsWith(c.extension))) << c.name;
        // No slash after the folder prefix: even "../../etc/passwd" lands as a plain name directly
        // in the folder.
        EXPECT_EQ(path.find('/', folder.size()), std::string::npos) << c.name;
        // The local file exists as soon as the download is queued.
        EXPECT_TRUE(std::filesystem::exists(path)) << c.name;
        EXPECT_NE(path, taken);
    }
    EXPECT_EQ(ReadWhole(taken), "keep");
}

TEST_F(FileDownloadTest, TheOfflineListOffersEveryFileChildAndConfirmationTellsBoth) {
    ASSERT_EQ(files().QueryFileList(), ResultOk);
    // The list query is sent to the server with the first id of its series, qof0.
    const std::string query = session.TakeSent();
    EXPECT_THAT(query, AllOf(HasSubstr("id='qof0'"), HasSubstr("to='mireval.test'"),
                             HasSubstr("<query xmlns='xmpp:offline:file'/>")));

    // The upper-case FILE child is offered with mime-type IMAGE as kind 1, and audio/speex is kind
    // 2. The `other` child is skipped, so the batch counts 2. The second file has no time and
    // carries its group 5, count 2 and index 1.
    session.Feed(
        "<iq type='result' id='qof0' from='mireval.test'><query xmlns='xmpp:offline:file'>"
        "<FILE from='" +
        std::string(kPeer) +
        "' hash='h1' name='a.jpg' time='2026-12-01 10:00:00' mime-type='IMAGE' size='10'/>"
        "<other hash='h9'/>"
        "<file from='" +
        kPeer +
        "' hash='h2' name='v.ogg' mime-type='audio/speex' size='20' group='5' count='2' "
        "index='1'/></query></iq>");
    EXPECT_THAT(
        events.events,
        ElementsAre("offer " + std::string(kPeer) + " h1 a.jpg 2026-12-01 10:00:00 1 10 0/0/0 of 2",
                    "offer " + std::string(kPeer) + " h2 v.ogg  2 20 5/2/1 of 2"));

    // An empty list offers nothing.
    ASSERT_EQ(files().QueryFileList(), ResultOk);
    session.Feed(
        "<iq type='result' id='qof1' from='mireval.test'><query "
        "xmlns='xmpp:offline:file'/></iq>");
    // The empty answer to qof1 adds no event.
    EXPECT_EQ(events.events.size(), 2U);

    // The list query is dropped, so only the confirmation is checked next.
    session.TakeSent();
    EXPECT_EQ(files().ConfirmReceived(kPeer, "h1"), ResultOk);
    const std::string confirmation = session.TakeSent();
    // One confirmation produces both the element to the server and the receipt.
    EXPECT_THAT(confirmation, AllOf(HasSubstr("<o xmlns='x:f:d' h='h1'/>"),
                                    HasSubstr("to='mireval.test'"), HasSubstr("<rv h='h1'/>")));
    // A null hash or an empty sender is refused, and nothing is sent for either.
    EXPECT_EQ(files().ConfirmReceived(kPeer, nullptr), ResultBadArgument);
    EXPECT_EQ(files().ConfirmReceived("", "h1"), ResultBadArgument);
    EXPECT_THAT(session.TakeSent(), IsEmpty());
}

// A file its application confirms itself once it stored it goes without the receipt that would
// let its sender and the server forget it: they hear of it from the confirmation.
TEST_F(FileDownloadTest, AFileTheApplicationConfirmsItselfHasNoReceiptUntilConfirmed) {
    events.confirmsItself = 1;
    const std::string bytes = Pattern(5000);
    const std::string hash = Sha1(bytes);
    Offer(hash, 5000);
    EXPECT_EQ(FetchAll(bytes), 1);
    EXPECT_THAT(events.events, testing::Contains("received " + hash));
    // The file is reported, but no receipt goes out while the application holds back its
    // confirmation.
    EXPECT_EQ(ReceiptsSent(TakeSent(), hash), 0U);

    EXPECT_EQ(files().ConfirmReceived(kPeer, hash.c_str()), ResultOk);
    const std::string confirmation = session.TakeSent();
    // The receipt goes out with the application's confirmation.
    EXPECT_EQ(ReceiptsSent(confirmation, hash), 1U);
    EXPECT_THAT(confirmation, HasSubstr("<o xmlns='x:f:d' h='" + hash + "'/>"));
}

TEST_F(FileDownloadTest, AbortDropsTheDownloadWithoutReport) {
    const std::string path = Offer(Sha1("x"), 1);
    // A null hash is refused; an unknown hash succeeds with nothing to drop.
    EXPECT_EQ(files().AbortDownload(nullptr), ResultBadArgument);
    EXPECT_EQ(files().AbortDownload("unknown"), ResultOk);
    EXPECT_EQ(files().AbortDownload(Sha1("x").c_str()), ResultOk);
    // Aborting removes the local file, stops all requests and reports neither success nor failure.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THAT(Pump(3), IsEmpty());
    EXPECT_THAT(events.events, IsEmpty());
}

TEST_F(FileDownloadTest, RoomFilesAreFetchedReportedWithTheirRoomAndOwnEchoesSkipped) {
    RoomFiles& roomFiles = session.client();
    const std::string bytes = Pattern(100);
    const std::string hash = Sha1(bytes);
    OfflineFileInfo offer;
    offer.hash = hash.c_str();
    offer.name = "r.jpg";
    offer.kind = 1;
    offer.size = 100;

    // An offer from the user's own account produces no request at all.
    offer.from = FakeSession::kUser;  // the user's own file coming back
    roomFiles.OnRoomFileOffer("r1", &offer, 0);
    roomFiles.PumpTransfers();
    EXPECT_THAT(session.TakeSent(), IsEmpty());

    offer.from = "13900000000";
    // Room reports carry the room and the sender as offered, and a null downloaded path.
    EXPECT_CALL(rooms, OnRoomFileReceived(Pointee(
                           AllOf(Field(&ReceivedFileInfo::room, StrEq("r1")),
                                 Field(&ReceivedFileInfo::hash, StrEq(hash)),
                                 Field(&ReceivedFileInfo::from, StrEq("13900000000")),
                                 Field(&ReceivedFileInfo::downloadedPath, testing::IsNull())))));
    roomFiles.OnRoomFileOffer("r1", &offer, 0);
    roomFiles.PumpTransfers();
    const std::string request = session.TakeSent();
    // Room chunks are asked of the server under the room namespace, with ids in a grf series of
    // their own.
    EXPECT_THAT(request, AllOf(HasSubstr("id='grf0'"), HasSubstr("to='mireval.test'"),
                               HasSubstr("<room xmlns='xmpp:room:file'><file hash='" + hash)));
    session.Feed(ChunkReply("grf0", hash, 0, bytes, true, "", "room"));
    // Room files are not receipted.
    EXPECT_THAT(session.TakeSent(), Not(HasSubstr("<rv")));
}

TEST_F(FileDownloadTest, AlbumPicturesInlineAndInFull) {
    Album& photos = session.client();
    const std::string userInfo = folder + "info/";
    std::filesystem::create_directory(userInfo);
    ASSERT_EQ(session.client().SetUserInfoFolder(userInfo.c_str()), ResultOk);

    // An owner that is no full address, or an empty hash, is refused, and nothing is sent.
    EXPECT_EQ(photos.RequestPhoto("abc", "h", 0, 1), ResultBadArgument);
    EXPECT_EQ(photos.RequestPhoto(kPeer, "", 0, 1), ResultBadArgument);
    EXPECT_THAT(session.TakeSent(), IsEmpty());
    ASSERT_EQ(photos.RequestPhoto("", "abc", 0, 1), ResultOk);
    EXPECT_THAT(session.TakeSent(),
                AllOf(HasSubstr("id='ga0'"), HasSubstr("to='13800000000@mireval.test'"),
                      HasSubstr("<p xmlns='x:a' h='abc'/>")));

    const std::string picture = Pattern(300);
    // Inline pictures are stored as `photo-<owner local part>_<hash>.jpg` in the user-info folder.
    const std::string expected = userInfo + "photo-13800000000_abc.jpg";
    EXPECT_CALL(album, OnPhotoDownloaded(StrEq("13800000000@mireval.test"), StrEq("abc"),
                                         StrEq(expected), 1));
    session.Feed(
        "<iq type='result' id='ga0' from='13800000000@mireval.test'><p xmlns='x:a' "
        "h='abc'><d>" +
        gloox::Base64::encode64(picture) + "</d></p></iq>");
    EXPECT_EQ(ReadWhole(expected), picture);

    // Hashes whose 32-bit short hashes are equal, and one that is no plain name, each keep a
    // file of their own.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"13800001228", userInfo + "photo-13800000000_13800001228.jpg"},
        {"13800001234", userInfo + "photo-13800000000_13800001234.jpg"},
        {"../x", userInfo + "photo-sha1-" + Sha1("13800000000_../x") + ".jpg"}};
    // Requests ga1 to ga3, one for each name in turn; each answer is fed before the next request
    // is made.
    for (size_t n = 0; n < names.size(); ++n) {
        ASSERT_EQ(photos.RequestPhoto("", names[n].first.c_str(), 0, 1), ResultOk);
        const std::string id = "ga" + std::to_string(n + 1);
        EXPECT_CALL(album, OnPhotoDownloaded(_, StrEq(names[n].first), StrEq(names[n].second), 1));
        session.Feed("<iq type='result' id='" + id +
                     "' from='13800000000@mireval.test'><p xmlns='x:a' h='" + names[n].first +
                     "'><d>" + gloox::Base64::encode64(Pattern(50, static_cast<int>(n))) +
                     "</d></p></iq>");
    }
    for (size_t n = 0; n < names.size(); ++n) {
        EXPECT_EQ(ReadWhole(names[n].second), Pattern(50, static_cast<int>(n))) << n;
    }

    // An answer without a picture is still reported, with an empty path.
    ASSERT_EQ(photos.RequestPhoto(kPeer, "def", 0, 1), ResultOk);
    // The callback still fires, with an empty path, when the answer holds no picture.
    EXPECT_CALL(album, OnPhotoDownloaded(StrEq(kPeer), StrEq("def"), StrEq(""), 1));
    session.Feed("<iq type='result' id='ga4' from='" + std::string(kPeer) +
                 "'><p xmlns='x:a' h='def'/></iq>");

    // Another album naming the same photo: its inline picture is its owner's own and leaves the
    // first one's file as it was.
    ASSERT_EQ(photos.RequestPhoto(kPeer, "abc", 0, 1), ResultOk);
    const std::string peers = userInfo + "photo-13900000000_abc.jpg";
    EXPECT_CALL(album, OnPhotoDownloaded(StrEq(kPeer), StrEq("abc"), StrEq(peers), 1));
    session.Feed("<iq type='result' id='ga5' from='" + std::string(kPeer) +
                 "'><p xmlns='x:a' h='abc'><d>" + gloox::Base64::encode64(Pattern(40, 9)) +
                 "</d></p></iq>");
    EXPECT_EQ(ReadWhole(peers), Pattern(40, 9));
    // The first owner's file for "abc" still holds its own picture.
    EXPECT_EQ(ReadWhole(expected), picture);

    // In full: chunks asked of the owner, progress and the picture to the album listener.
    const std::string hash = Sha1(picture);
    session.TakeSent();
    // With the last argument 0 and a size of 300, the picture is fetched in chunks from its owner,
    // with ids in the gp series.
    ASSERT_EQ(photos.RequestPhoto(kPeer, hash.c_str(), 300, 0), ResultOk);
    photos.PumpTransfers();
    const std::string request = session.TakeSent();
    EXPECT_THAT(request, AllOf(HasSubstr("id='gp0'"), HasSubstr("to='" + std::string(kPeer) + "'"),
                               HasSubstr("<p xmlns='x:p'><f h='" + hash +
                                         "' offset='0' size='2048'/></p>")));
    EXPECT_CALL(album, OnPhotoDownloadProgress(StrEq(hash), StrEq(kPeer), 300, 300));
    EXPECT_CALL(album, OnPhotoDownloaded(StrEq(kPeer), StrEq(hash), StartsWith(folder), 0));
    // One chunk with the end flag completes the 300 bytes; no receipt is sent for album pictures.
    session.Feed(ChunkReply("gp0", hash, 0, picture, true, "", "p", kPeer));
    EXPECT_THAT(session.TakeSent(), Not(HasSubstr("<rv")));
}

}  // namespace
