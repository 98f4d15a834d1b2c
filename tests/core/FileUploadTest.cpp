// Uploads of the three file-transfer objects over a scripted connection: the start request and
// its answers, the chunks as raw frames with their window and acknowledgements, the stall and
// connection watchdogs, cancellation, groups, and the album's add and delete steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gloox/base64.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/HashString.h"
#include "core/files/HashFileSha1.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMessageHandler.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/SocialEventRecorder.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Every expected one-to-one stanza hard-codes this address as its 'to' attribute, and Answer uses
// it as the default sender of inbound answers.
constexpr const char* kPeer = "b@mireval.test";
// Album uploads go to the user's own account: SendPicture expects the start request addressed here
// and feeds the answers from here.
constexpr const char* kOwnJid = "13800000000@mireval.test";
constexpr const char* kRemoteName = "f4240.jpg";  // the clock's start in hexadecimal

// The upload events of the one-to-one files as texts:
// "progress PATH HASH TO SENT SIZE", "cancelled PATH HASH TO".
class FileEvents : public RecordingMessageHandler {
  public:
    // Writes sent and size as decimals, so a test can compare the whole line. A finished upload's
    // last event has sent equal to size.
    void OnFileSendProgress(const char* path, const char* hash, const char* to, int sent,
                            int size) override {
        events.push_back("progress " + std::string(path) + " " + hash + " " + to + " " +
                         std::to_string(sent) + " " + std::to_string(size));
    }
    // Tests find failures by searching for the substring "cancelled", so this word must stay in
    // the text.
    void OnFileTransferCancelled(const char* path, const char* hash, const char* to) override {
        events.push_back("cancelled " + std::string(path) + " " + hash + " " + to);
    }
};

// Room upload events: "room-progress PATH ROOM SENT SIZE", "room-failed PATH ROOM".
class RoomEvents : public RecordingRoomHandler {
  public:
    // Room progress carries no hash and no recipient, only the path and the room name.
    void OnRoomFileProgress(const char* path, const char* room, int sent, int size) override {
        events.push_back("room-progress " + std::string(path) + " " + room + " " +
                         std::to_string(sent) + " " + std::to_string(size));
    }
    // Recorded when the room refuses the start request, for example with error='2'.
    void OnRoomFileFailed(const char* path, const char* room) override {
        events.push_back("room-failed " + std::string(path) + " " + room);
    }
};

// Album events: "photo-progress PATH SENT SIZE", "photo-cancelled PATH HASH CODE",
// "photo-deleted HASH FLAG".
class AlbumEvents : public SocialEventRecorder {
  public:
    // The album reports progress as chunks are acknowledged and again when the add is answered,
    // for example 2048 and then 3000 of 3000.
    void OnPhotoUploadProgress(const char* path, int sent, int size) override {
        events.push_back("photo-progress " + std::string(path) + " " + std::to_string(sent) + " " +
                         std::to_string(size));
    }
    // The code may be the server's err value, for example 9 or 4, or a negative value set by the
    // client, for example -5 or -4.
    void OnPhotoTransferCancelled(const char* path, const char* hash, int code) override {
        events.push_back("photo-cancelled " + std::string(path) + " " + hash + " " +
                         std::to_string(code));
    }
    // The flag is 0 for a result answer, and 1 for an error answer or a delete that timed out.
    void OnPhotoDeleteResult(const char* hash, int flag) override {
        events.push_back("photo-deleted " + std::string(hash) + " " + std::to_string(flag));
    }
};

// Bytes that include the frame markers 0xFE and 0xFF, which go out unescaped.
std::string Contents(int size) {
    // A size of 0 gives an empty string; empty.jpg is written this way and SendFile rejects it.
    std::string bytes(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i) {
        // Because 31 is odd, the byte values repeat every 256 bytes and each value occurs once per
        // period. For example, i=8 gives 8*31+7=255 (0xFF), and i=41 gives 1278&0xFF=254 (0xFE).
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

// A raw frame as the peer side reads it: 0xFE, the stanza, 0xFF, the length, the bytes.
std::string Frame(const std::string& xml, const std::string& data) {
    std::string frame = "\xFE" + xml + "\xFF";
    // The length is two bytes, high byte first, so only sizes below 65536 fit. 2048 becomes 0x08
    // 0x00 and 952 becomes 0x03 0xB8. The data follows the length unescaped.
    frame += static_cast<char>((data.size() >> 8) & 0xFF);
    frame += static_cast<char>(data.size() & 0xFF);
    return frame + data;
}

// Each test gets a connected FakeSession whose client reads time from a ManualClock and reports to
// three recording handlers. Files live under a folder prefix unique to the test.
class FileUploadTest : public testing::Test {
  protected:
    void SetUp() override {
        CXmppClient& client = session.client();
        // Every timeout below is driven only by clock.Advance, so time passes only when a test
        // says so.
        client.SetClock(&clock);
        client.SetMessageHandler(&files);
        client.SetMUCRoomHandler(&rooms);
        client.SetUserinfoHandler(&album);
        // MIREVAL_HOME must be set in the environment. The test's name and a dash make up the
        // prefix, so tests that reuse a file name such as photo.jpg do not share files.
        folder = std::string(std::getenv("MIREVAL_HOME")) + "/" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + "-";
        // The clock and the handlers are set before connecting, so the session starts with all of
        // them in place.
        session.ConnectConfigured();
    }

    // A new file of size bytes; its SHA-1 goes into hash when asked for.
    std::string MakeFile(const std::string& name, int size, std::string* hash = nullptr) {
        const std::string path = folder + name;
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before it is hashed.
        std::ofstream(path, std::ios::binary) << Contents(size);
        if (hash != nullptr) {
            // Forty hexadecimal digits plus the terminating zero.
            char hex[41];
            EXPECT_EQ(HashFileSha1(path.c_str(), hex, sizeof hex), 0);
            *hash = hex;
        }
        return path;
    }

    // The client inherits a PumpTransfers from each transfer base. The qualified call picks one
    // queue, so each pump advances only one-to-one, room or album uploads by one step.
    void Pump() { session.client().OneToOneFiles::PumpTransfers(); }
    void PumpRoom() { session.client().CRoomFileT<CXmppClient>::PumpTransfers(); }
    void PumpAlbum() { session.client().CPhotosT<CXmppClient>::PumpTransfers(); }

    // The server's answer to a request or chunk with this id.
    void Answer(const std::string& id, const std::string& payload, const std::string& from = kPeer,
                const std::string& type = "result") {
        // Injects an inbound iq as if it came from the server. A type of 'error' is how tests
        // refuse a request or a chunk.
        session.Feed("<iq type='" + type + "' id='" + id + "' from='" + from + "'>" + payload +
                     "</iq>");
    }
    void AnswerStart(const std::string& id, const std::string& fileAttributes) {
        // The answer to a start request. Its file element decides what follows: offset, exist or
        // error.
        Answer(id, "<offline xmlns='xmpp:offline:file'><file " + fileAttributes + "/></offline>");
    }
    // An empty offline element under a chunk's id counts as that chunk's acknowledgement.
    void Acknowledge(const std::string& id) { Answer(id, "<offline xmlns='xmpp:offline:file'/>"); }

    // Queues path for kPeer and lets the server accept it from offset.
    void StartUpload(const std::string& path, int offset = 0) {
        // SendFile only queues the upload. The first pump then sends the start request.
        ASSERT_EQ(session.client().SendFile(kPeer, path.c_str(), 1, nullptr), 0);
        Pump();
        const std::string id = IdOfLastSentIqWith(session.TakeSent(), "<offline");
        AnswerStart(id, "offset='" + std::to_string(offset) + "'");
        // Drops the notice that the accepting answer sends at once, so the caller's next pump
        // shows the first chunk alone.
        session.TakeSent();
    }

    // The exact start request for kind 1. Note the attribute spelled 'mine-type' and the fixed
    // remote name.
    std::string StartRequest(const std::string& id, const std::string& hash, int size) {
        return "<iq type='set' id='" + id + "' to='b@mireval.test'>" +
               "<offline xmlns='xmpp:offline:file'><file hash='" + hash + "' size='" +
               std::to_string(size) + "' name='" + kRemoteName +
               "' mine-type='image'/></offline></iq>";
    }
    std::string ChunkFrame(const std::string& hash, int offset, const std::string& data) {
        // The id comes from the chunk's index: offset 4096 gives sof2 and offset 6144 gives sof3.
        // A chunk sent again therefore reuses the same id, as the stall test relies on.
        return Frame("<iq type='set' to='b@mireval.test' id='sof" + std::to_string(offset / 2048) +
                         "'><offline xmlns='xmpp:offline:file'><data hash='" + hash + "' offset='" +
                         std::to_string(offset) + "' size='" + std::to_string(data.size()) +
                         "'/></offline></iq>",
                     data);
    }
    // The notice goes to the peer as soon as the start request is accepted, before any chunk.
    static std::string Notice(const std::string& hash) {
        return "<message type='chat' to='b@mireval.test'><f h='" + hash + "' t='1'/></message>";
    }
    // The offer goes out only after the last chunk is acknowledged. Its attributes differ from the
    // request's: hash comes first, it uses 'mime-type', and it carries its own namespace.
    static std::string Offer(const std::string& hash, int size) {
        return "<message type='chat' to='b@mireval.test'><r hash='" + hash +
               "' xmlns='x:o:f' mime-type='image' name='" + kRemoteName + "' size='" +
               std::to_string(size) + "'/></message>";
    }

    FakeSession session;
    ManualClock clock;
    FileEvents files;
    RoomEvents rooms;
    AlbumEvents album;
    std::string folder;
};

TEST_F(FileUploadTest, EachSizeGoesOutAsExactFramesWithinTheWindowThenIsOffered) {
    // The sizes cover the chunk boundaries. 1 is one partial chunk, 2048 one full chunk, 2049 a
    // full chunk plus one byte, 4096 two full chunks, and 6145 four chunks with the last holding
    // one byte.
    for (const int size : {1, 2048, 2049, 4096, 6145}) {
        SCOPED_TRACE(size);
        std::string hash;
        const std::string path = MakeFile("pic" + std::to_string(size) + ".jpg", size, &hash);
        const std::string contents = Contents(size);
        ASSERT_EQ(session.client().SendFile(kPeer, path.c_str(), 1, nullptr), 0);
        EXPECT_EQ(session.TakeSent(), "");  // queued only

        Pump();
        const std::string request = session.TakeSent();
        const std::string requestId = IdOfLastSentIqWith(request, "<offline");
        EXPECT_EQ(request, StartRequest(requestId, hash, size));
        // Feeding the accepting answer sends the notice synchronously, without a pump.
        AnswerStart(requestId, "offset='0'");
        EXPECT_EQ(session.TakeSent(), Notice(hash));

        // Two chunks at most before the first acknowledgement.
        std::vector<std::string> frames;
        // Three pumps, but at most two chunks may be unacknowledged. The third pump must send
        // nothing, and a file of 2048 bytes or fewer has only one chunk.
        for (int pump = 0; pump < 3; ++pump) {
            Pump();
            if (const std::string sent = session.TakeSent(); !sent.empty()) {
                frames.push_back(sent);
            }
        }
        // The window is the smaller of the chunk count and 2.
        const size_t window = size > 2048 ? 2 : 1;
        ASSERT_EQ(frames.size(), window);
        // Each chunk past the window needs the acknowledgement of the chunk two before it. For
        // 6145 bytes, index 2 waits for sof0 and index 3 waits for sof1.
        for (int offset = 0; offset < size; offset += 2048) {
            const size_t index = static_cast<size_t>(offset / 2048);
            if (index >= frames.size()) {
                Acknowledge("sof" + std::to_string(index - 2));
                Pump();
                frames.push_back(session.TakeSent());
            }
            EXPECT_EQ(frames[index], ChunkFrame(hash, offset, contents.substr(offset, 2048)));
        }
        // The last two chunks, or the only one, are still unacknowledged. Pumping before each
        // acknowledgement proves that no offer slips out while any chunk is pending.
        for (size_t index = frames.size() >= 2 ? frames.size() - 2 : 0; index < frames.size();
             ++index) {
            Pump();
            EXPECT_EQ(session.TakeSent(), "") << "offered before every chunk was acknowledged";
            Acknowledge("sof" + std::to_string(index));
        }
        Pump();
        EXPECT_EQ(session.TakeSent(), Offer(hash, size));
        // The final progress event reports sent equal to size.
        EXPECT_EQ(files.events.back(), "progress " + path + " " + hash + " " + kPeer + " " +
                                           std::to_string(size) + " " + std::to_string(size));
        Pump();
        EXPECT_EQ(session.TakeSent(), "");  // the upload has left the queue
    }
}

// What each answer to the start request leads to, for a file of 6145 bytes.
TEST_F(FileUploadTest, AnswersToTheStartRequest) {
    struct Case {
        const char* name;
        std::string type;
        std::string file;       // attributes of the answer's file element
        std::string thenSent;   // what the answer and the next pump send ("" for nothing)
        std::string lastEvent;  // the last upload event, with HASH and PATH for the file's
    };
    // With 6145 bytes the last chunk starts at 6144, so a resumed upload sends a single one-byte
    // chunk. An offset equal to the size or below zero is refused like an error.
    const std::vector<Case> cases = {
        {"from the start", "result", "offset='0'", "NOTICE CHUNK0", ""},
        {"resumed", "result", "offset='6144'", "NOTICE CHUNK3", ""},
        {"held already", "result", "exist='1'", "NOTICE OFFER", "progress PATH HASH 6145 6145"},
        {"refused with a code", "result", "error='5'", "", "cancelled PATH HASH"},
        {"refused by type", "error", "", "", "cancelled PATH HASH"},
        {"offset = size", "result", "offset='6145'", "", "cancelled PATH HASH"},
        {"negative offset", "result", "offset='-1'", "", "cancelled PATH HASH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.events.clear();
        std::string hash;
        const std::string path = MakeFile("answer.jpg", 6145, &hash);
        const std::string contents = Contents(6145);
        ASSERT_EQ(session.client().SendFile(kPeer, path.c_str(), 1, nullptr), 0);
        Pump();
        const std::string id = IdOfLastSentIqWith(session.TakeSent(), "<offline");
        // The 'refused by type' case has no file attributes, so its error answer carries an empty
        // payload.
        Answer(id,
               c.file.empty()
                   ? ""
                   : "<offline xmlns='xmpp:offline:file'><file " + c.file + "/></offline>",
               kPeer, c.type);
        // One pump after the answer. A resumed upload sends the chunk at the given offset, and a
        // file the server holds goes straight to the offer without chunks.
        Pump();

        std::string expected = c.thenSent;
        // Replaces only the first match. "NOTICE " includes its space, so the notice and the next
        // frame join without a separator, as they are sent.
        const auto replace = [&](const std::string& word, const std::string& text) {
            if (const size_t at = expected.find(word); at != std::string::npos) {
                expected.replace(at, word.size(), text);
            }
        };
        replace("NOTICE ", Notice(hash));
        replace("CHUNK0", ChunkFrame(hash, 0, contents.substr(0, 2048)));
        replace("CHUNK3", ChunkFrame(hash, 6144, contents.substr(6144)));
        replace("OFFER", Offer(hash, 6145));
        EXPECT_EQ(session.TakeSent(), expected);

        std::string event = c.lastEvent;
        if (event.empty()) {
            // Cases that go on only need to show that no cancellation was reported.
            EXPECT_THAT(files.events, Not(testing::Contains(HasSubstr("cancelled"))));
        } else {
            event.replace(event.find("PATH"), 4, path);
            // A one-to-one event puts the recipient after the hash, so HASH expands to both.
            event.replace(event.find("HASH"), 4, hash + " " + kPeer);
            ASSERT_FALSE(files.events.empty());
            EXPECT_EQ(files.events.back(), event);
            Pump();
            EXPECT_EQ(session.TakeSent(), "");  // nothing left in the queue
        }
        // Every case cancels, so the next case can reuse answer.jpg. The call returns 0 even when
        // the upload has already finished or failed.
        ASSERT_EQ(session.client().CancelFileSend(kPeer, path.c_str()), 0);
        session.TakeSent();
    }
}

TEST_F(FileUploadTest, AnUnansweredStartRequestIsSentFiveTimesThenReportedFailed) {
    std::string hash;
    const std::string path = MakeFile("silent.jpg", 10, &hash);
    ASSERT_EQ(session.client().SendFile(kPeer, path.c_str(), 1, nullptr), 0);
    std::vector<std::string> ids;
    // Each attempt sends exactly one request. At 20 s after it, a pump sends nothing; after one
    // more second the next attempt goes out. The ids count up from rof0.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Pump();
        const std::vector<std::string> sent = SentIqIds(session.TakeSent());
        ASSERT_EQ(sent.size(), 1U) << "attempt " << attempt;
        ids.push_back(sent[0]);
        clock.Advance(20);
        Pump();
        EXPECT_EQ(session.TakeSent(), "") << "sent again before 20 s had passed";
        // An answer that says nothing of the transfer keeps the upload waiting.
        Answer(sent[0], "");
        clock.Advance(1);
    }
    EXPECT_THAT(ids, ElementsAre("rof0", "rof1", "rof2", "rof3", "rof4"));
    EXPECT_THAT(files.events, IsEmpty());
    // After the fifth unanswered attempt has waited 21 s, the next pump sends nothing more and
    // reports the upload cancelled.
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_THAT(files.events, ElementsAre("cancelled " + path + " " + hash + " " + kPeer));
}

TEST_F(FileUploadTest, ALateAnswerCountsOnlyForTheUploadThatAskedForIt) {
    std::string hashA;
    std::string hashB;
    const std::string pathA = MakeFile("a.jpg", 100, &hashA);
    const std::string pathB = MakeFile("b.jpg", 100, &hashB);
    ASSERT_EQ(session.client().SendFile(kPeer, pathA.c_str(), 1, nullptr), 0);
    Pump();
    const std::string idA = IdOfLastSentIqWith(session.TakeSent(), "<offline");
    // A is cancelled while its start request is unanswered. B's request must then carry a
    // different id.
    ASSERT_EQ(session.client().CancelFileSend(kPeer, pathA.c_str()), 0);
    ASSERT_EQ(session.client().SendFile(kPeer, pathB.c_str(), 1, nullptr), 0);
    // Drops the cancel message sent for A.
    session.TakeSent();
    Pump();
    const std::string idB = IdOfLastSentIqWith(session.TakeSent(), "<offline");
    ASSERT_NE(idA, idB);

    // A's answer arrives after B became the head: B is neither offered nor dropped.
    AnswerStart(idA, "exist='1'");
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
    AnswerStart(idA, "error='3'");
    EXPECT_THAT(files.events, IsEmpty());

    AnswerStart(idB, "offset='0'");
    EXPECT_EQ(session.TakeSent(), Notice(hashB));
    // A second answer to a request already answered changes nothing.
    Pump();
    EXPECT_EQ(session.TakeSent(), ChunkFrame(hashB, 0, Contents(100)));
    // A repeated accepting answer after B's chunk has gone out does not send the notice or the
    // chunk again.
    AnswerStart(idB, "offset='0'");
    Acknowledge("sof0");
    Pump();
    EXPECT_EQ(session.TakeSent(), Offer(hashB, 100));
}

TEST_F(FileUploadTest, AnErrorReplyToAChunkFailsTheUploadInsteadOfAcknowledgingIt) {
    // Both forms count as failure: an error answer that still holds the offline element, and one
    // that holds only an error.
    for (const std::string payload :
         {"<offline xmlns='xmpp:offline:file'/><error type='cancel'/>", "<error type='wait'/>"}) {
        SCOPED_TRACE(payload);
        files.events.clear();
        std::string hash;
        const std::string path = MakeFile("refused.jpg", 3000, &hash);
        // A 3000-byte file splits into chunks of 2048 and 952 bytes, sof0 and sof1. The two pumps
        // send both.
        StartUpload(path);
        Pump();
        Pump();
        session.TakeSent();
        Answer("sof0", payload, kPeer, "error");
        // sof1's acknowledgement arrives after the failure and must not lead to an offer.
        Acknowledge("sof1");
        Pump();
        Pump();
        EXPECT_EQ(session.TakeSent(), "");
        EXPECT_EQ(files.events.back(), "cancelled " + path + " " + hash + " " + kPeer);
    }
}

TEST_F(FileUploadTest, AFileThatCannotBeReadAnyMoreFailsTheUpload) {
    std::string hash;
    const std::string path = MakeFile("shrinking.jpg", 3000, &hash);
    StartUpload(path);
    // The file is emptied after the server accepted it, so the next chunk cannot be read.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();  // emptied meanwhile
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_THAT(files.events, ElementsAre("cancelled " + path + " " + hash + " " + kPeer));
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
}

// Chunk ids restart at sof0 for each upload, so an acknowledgement must count only for chunks the
// current upload has actually sent.
TEST_F(FileUploadTest, AcknowledgementsOfAFinishedUploadDoNotCountForTheNextToTheSamePeer) {
    std::string hashA;
    std::string hashB;
    const std::string pathA = MakeFile("first.jpg", 3000, &hashA);
    const std::string pathB = MakeFile("second.jpg", 3000, &hashB);
    StartUpload(pathA);
    Pump();
    Pump();
    ASSERT_EQ(session.client().CancelFileSend(kPeer, pathA.c_str()), 0);
    StartUpload(pathB);
    Pump();
    EXPECT_EQ(session.TakeSent(), ChunkFrame(hashB, 0, Contents(2048)));
    // This sof1 acknowledgement is ignored. That is why the last pump below sends no offer even
    // after B's real sof1 goes out.
    Acknowledge("sof1");  // A's second chunk, which B has not sent yet
    Acknowledge("sof0");
    Pump();
    EXPECT_EQ(session.TakeSent(), ChunkFrame(hashB, 2048, Contents(3000).substr(2048)));
    Pump();
    EXPECT_EQ(session.TakeSent(), "") << "offered before its last chunk was acknowledged";
}

TEST_F(FileUploadTest, AStalledWindowIsSentAgainAfter20SecondsUnderTheSameIds) {
    std::string hash;
    const std::string path = MakeFile("stall.jpg", 6145, &hash);
    const std::string contents = Contents(6145);
    StartUpload(path);
    Pump();
    Pump();
    const std::string firstTwo = session.TakeSent();
    // Both slots are taken, so this pump sends nothing and only starts the timer.
    Pump();  // the window is full: the stall timer starts
    // At 19 s the chunks are not sent again.
    clock.Advance(19);
    Pump();
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
    clock.Advance(1);
    Pump();  // 20 s without an acknowledgement
    Pump();
    Pump();
    // The resent frames are byte for byte the first two, with the same ids, so a late
    // acknowledgement still matches.
    EXPECT_EQ(session.TakeSent(), firstTwo);
    EXPECT_EQ(firstTwo, ChunkFrame(hash, 0, contents.substr(0, 2048)) +
                            ChunkFrame(hash, 2048, contents.substr(2048, 2048)));

    Acknowledge("sof0");
    Acknowledge("sof1");
    Pump();
    // Once both resent chunks are acknowledged, the window moves on to the third chunk.
    EXPECT_EQ(session.TakeSent(), ChunkFrame(hash, 4096, contents.substr(4096, 2048)));
}

TEST_F(FileUploadTest, TheConnectionWatchdogGivesUpAfterFiveIoErrorsInARowWithChunksInFlight) {
    std::string hash;
    const std::string path = MakeFile("flaky.jpg", 6145, &hash);
    StartUpload(path);
    // Each round sends the first two chunks and then reports a connection problem with the given
    // code while they are unacknowledged.
    const auto reconnectWithChunksInFlight = [&](int code) {
        Pump();
        Pump();
        const std::string sent = session.TakeSent();
        // Each reconnection rewinds the upload, so every round starts again from sof0.
        EXPECT_THAT(sent, HasSubstr("id='sof0'"));  // rewound by the previous reconnection
        session.client().NotifyTransfers(code);
    };
    for (int i = 0; i < 4; ++i) {
        reconnectWithChunksInFlight(7);
    }
    // Code 0 interrupts the run of 7s, so four more 7s do not yet reach five.
    reconnectWithChunksInFlight(0);  // another cause resets the count
    for (int i = 0; i < 4; ++i) {
        reconnectWithChunksInFlight(7);
    }
    EXPECT_THAT(files.events, Not(testing::Contains(HasSubstr("cancelled"))));
    // Called straight after the previous notification, so nothing has been sent since and no chunk
    // is in flight.
    session.client().NotifyTransfers(7);  // nothing in flight: the count stays
    // The fifth 7 in a row with chunks in flight cancels the upload.
    reconnectWithChunksInFlight(7);
    EXPECT_EQ(files.events.back(), "cancelled " + path + " " + hash + " " + kPeer);
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(FileUploadTest, CancellingNeedsTheRecipientAsWellAsThePath) {
    std::string hash;
    const std::string path = MakeFile("cancel.jpg", 100, &hash);
    ASSERT_EQ(session.client().SendFile(kPeer, path.c_str(), 1, nullptr), 0);
    // A cancellation for another recipient matches nothing, yet returns 0 and leaves the upload
    // queued.
    EXPECT_EQ(session.client().CancelFileSend("c@mireval.test", path.c_str()), 0);
    EXPECT_EQ(session.client().CancelFileSend(kPeer, nullptr), 3);
    EXPECT_EQ(session.TakeSent(), "");
    Pump();
    EXPECT_THAT(session.TakeSent(), HasSubstr("<offline"));

    EXPECT_EQ(session.client().CancelFileSend(kPeer, path.c_str()), 0);
    // Once the start request is out, cancelling tells the peer with the file's hash.
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='b@mireval.test'><c h='" + hash + "'/></message>");
    Pump();
    EXPECT_EQ(session.TakeSent(), "");
    // A cancellation the caller asked for is not reported back as an event.
    EXPECT_THAT(files.events, IsEmpty());
}

TEST_F(FileUploadTest, StartArgumentsAndRemoteNames) {
    CXmppClient& client = session.client();
    const std::string path = MakeFile("plain.jpg", 10);
    // A null recipient or path returns 3. A missing or empty file returns 7. A grouped voice file
    // with a null group pointer or recipient returns 3. None of these queues anything.
    EXPECT_EQ(client.SendFile(nullptr, path.c_str(), 1, nullptr), 3);
    EXPECT_EQ(client.SendFile(kPeer, nullptr, 1, nullptr), 3);
    EXPECT_EQ(client.SendFile(kPeer, (folder + "missing.jpg").c_str(), 1, nullptr), 7);
    EXPECT_EQ(client.SendFile(kPeer, MakeFile("empty.jpg", 0).c_str(), 1, nullptr), 7);
    int group = 0;
    EXPECT_EQ(client.SendGroupedVoiceFile(kPeer, path.c_str(), nullptr), 3);
    EXPECT_EQ(client.SendGroupedVoiceFile(nullptr, path.c_str(), &group), 3);
    Pump();
    EXPECT_EQ(session.TakeSent(), "");

    // The remote name keeps a short plain extension only, and is never a path.
    const struct {
        std::string file;
        int kind;
        std::string name;
    } names[] = {
        {"clip.ogg", 2, "f4240.ogg"},    {"card.ZIP", 5, "f4240.ZIP"},
        {"noextension", 5, "f4240.zip"}, {"x.averyverylongextension", 1, "f4240.jpg"},
        {"odd.j/pg", 4, "f4240.tmp"},    {"dir.d/file", 3, "f4240.tmp"},
        {"spaced.a b", 0, "f4240.tmp"},  {"trailing.", 1, "f4240.jpg"},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.file);
        // For a name with a slash, the part before it becomes a directory under the folder prefix,
        // and the file goes inside it.
        const std::string subfolder =
            folder +
            (c.file.find('/') != std::string::npos ? c.file.substr(0, c.file.find('/')) : "");
        if (c.file.find('/') != std::string::npos) {
            // The directory is created through the shell. The quotes keep the path as one
            // argument.
            ASSERT_EQ(std::system(("mkdir -p '" + subfolder + "'").c_str()), 0);
        }
        const std::string file = MakeFile(c.file, 5);
        ASSERT_EQ(client.SendFile(kPeer, file.c_str(), c.kind, nullptr), 0);
        Pump();
        // The spaces around the attribute make the match cover the whole name value.
        EXPECT_THAT(session.TakeSent(), HasSubstr(" name='" + c.name + "' "));
        ASSERT_EQ(client.CancelFileSend(kPeer, file.c_str()), 0);
        session.TakeSent();
    }
}

TEST_F(FileUploadTest, FilesOfAGroupCarryTheGroupAndTheirOwnIndex) {
    std::string hash;
    const std::string first = MakeFile("clip1.ogg", 10, &hash);
    const std::string second = MakeFile("clip2.ogg", 20);
    int group = 0;
    ASSERT_EQ(session.client().SendGroupedVoiceFile(kPeer, first.c_str(), &group), 0);
    // The group number is HashString of the first file's SHA-1, converted to int. The second file
    // reuses the group passed in.
    const int expectedGroup = static_cast<int>(HashString(hash.c_str()));
    EXPECT_EQ(group, expectedGroup);
    ASSERT_EQ(session.client().SendGroupedVoiceFile(kPeer, second.c_str(), &group), 0);
    EXPECT_EQ(group, expectedGroup);

    const std::string groupText = "group='" + std::to_string(expectedGroup) + "'";
    Pump();
    const std::string firstRequest = session.TakeSent();
    // The first file of a group gets index 0. Voice files use mine-type 'audio/speex'.
    EXPECT_THAT(firstRequest, HasSubstr("mine-type='audio/speex' " + groupText + " index='0'/>"));
    // exist='1' finishes the first file at once, so the next pump starts the second.
    AnswerStart(IdOfLastSentIqWith(firstRequest, "<offline"), "exist='1'");
    session.TakeSent();
    Pump();
    EXPECT_THAT(session.TakeSent(), HasSubstr(groupText + " index='1'/>"));
}

TEST_F(FileUploadTest, ANamedUploadAsksByItsNameAndSendsTheRealHashWithTheChunks) {
    std::string hash;
    const std::string path = MakeFile("named.jpg", 100, &hash);
    ASSERT_EQ(session.client().SendFile(kPeer, path.c_str(), 1, "msg42"), 0);
    Pump();
    const std::string request = session.TakeSent();
    // The start request carries the given name in its hash attribute, while the notice, the chunks
    // and the offer use the file's real SHA-1.
    EXPECT_THAT(request, HasSubstr("<file hash='msg42' size='100'"));
    AnswerStart(IdOfLastSentIqWith(request, "<offline"), "offset='0'");
    EXPECT_EQ(session.TakeSent(), Notice(hash));
    Pump();
    EXPECT_EQ(session.TakeSent(), ChunkFrame(hash, 0, Contents(100)));
    Acknowledge("sof0");
    Pump();
    EXPECT_EQ(session.TakeSent(), Offer(hash, 100));
}

TEST_F(FileUploadTest, ARoomFileIsAnnouncedAndOfferedInTheRoom) {
    std::string hash;
    const std::string path = MakeFile("room.jpg", 100, &hash);
    ASSERT_EQ(session.client().SendRoomFile("room2", path.c_str(), 1, nullptr), 0);
    PumpRoom();
    const std::string request = session.TakeSent();
    // The room request goes to the bare room name under rrf ids, while the notice and offer go to
    // the room's conference address as groupchat.
    EXPECT_EQ(request,
              "<iq type='set' id='rrf0' to='room2'><room xmlns='xmpp:room:file'>"
              "<file hash='" +
                  hash + "' size='100' name='" + kRemoteName + "' mine-type='image'/></room></iq>");
    Answer("rrf0", "<room xmlns='xmpp:room:file'><file offset='0'/></room>", "room2");
    EXPECT_EQ(session.TakeSent(),
              "<message type='groupchat' to='room2@conference.mireval.test'>"
              "<f h='" +
                  hash + "' t='1'/></message>");
    PumpRoom();
    EXPECT_EQ(session.TakeSent(),
              Frame("<iq type='set' to='room2' id='srf0'><room xmlns='xmpp:room:file'><data "
                    "hash='" +
                        hash + "' offset='0' size='100'/></room></iq>",
                    Contents(100)));
    Answer("srf0", "<room xmlns='xmpp:room:file'/>", "room2");
    PumpRoom();
    EXPECT_EQ(session.TakeSent(),
              "<message type='groupchat' to='room2@conference.mireval.test'>"
              "<r hash='" +
                  hash + "' mine-type='image' name='" + kRemoteName +
                  "' size='100' xmlns='x:r:f'/></message>");
    // Only one room progress event is recorded, at completion.
    EXPECT_THAT(rooms.events, ElementsAre("room-progress " + path + " room2 100 100"));

    // A refusal is reported to the room listener.
    ASSERT_EQ(session.client().SendRoomFile("room2", path.c_str(), 1, nullptr), 0);
    PumpRoom();
    Answer(IdOfLastSentIqWith(session.TakeSent(), "<room"),
           "<room xmlns='xmpp:room:file'><file error='2'/></room>", "room2");
    EXPECT_EQ(rooms.events.back(), "room-failed " + path + " room2");
}

// Album uploads follow the same start, chunk and acknowledge steps, then add the picture with a
// separate request.
class AlbumUploadTest : public FileUploadTest {
  protected:
    // Uploads a 3000-byte picture with an inline picture and lets the server accept it; the
    // chunks are sent, not yet acknowledged.
    void SendPicture() {
        // Sets path and hash as members, because AddRequest and the tests' expected events use
        // them.
        path = MakeFile("photo.jpg", 3000, &hash);
        inlinePath = MakeFile("small.jpg", 300);
        // UploadPhoto writes the main picture's SHA-1 into this buffer.
        char hashOut[41] = {};
        ASSERT_EQ(
            session.client().UploadPhoto(path.c_str(), inlinePath.c_str(), hashOut, sizeof hashOut),
            0);
        EXPECT_EQ(hashOut, hash);
        PumpAlbum();
        const std::string request = session.TakeSent();
        const std::string id = IdOfLastSentIqWith(request, "<p xmlns='x:p'");
        EXPECT_EQ(request, "<iq type='set' id='" + id +
                               "' to='13800000000@mireval.test'><p xmlns='x:p'><f h='" + hash +
                               "' size='3000' n='" + kRemoteName + "' m='image'/></p></iq>");
        Answer(id, "<p xmlns='x:p'><f offset='0'/></p>", kOwnJid);
        // Two pumps send both chunks, sp0 and sp1. The second chunk is 952 bytes at offset 2048.
        PumpAlbum();
        PumpAlbum();
        const std::string chunks = session.TakeSent();
        EXPECT_THAT(chunks, HasSubstr("<iq type='set' to='13800000000@mireval.test' id='sp1'><p "
                                      "xmlns='x:p'><d h='" +
                                      hash + "' offset='2048' size='952'/>"));
    }
    // The add request goes to the server domain and carries the inline picture's bytes,
    // Base64-encoded inside d.
    std::string AddRequest(const std::string& id) {
        return "<iq type='set' id='" + id + "' to='mireval.test'><p xmlns='x:a' h='" + hash +
               "'><d>" + gloox::Base64::encode64(Contents(300)) + "</d></p></iq>";
    }

    std::string path;
    std::string inlinePath;
    std::string hash;
};

TEST_F(AlbumUploadTest, ThePictureIsAddedOnlyOnceEveryChunkIsAcknowledged) {
    SendPicture();
    // Neither chunk has been acknowledged yet, so nothing may be added.
    PumpAlbum();
    EXPECT_EQ(session.TakeSent(), "") << "added before the chunks were acknowledged";
    Answer("sp0", "<p xmlns='x:p'/>", kOwnJid);
    PumpAlbum();
    EXPECT_EQ(session.TakeSent(), "");
    Answer("sp1", "<p xmlns='x:p'/>", kOwnJid);
    PumpAlbum();
    // The last acknowledgement lets the next pump send the add, together with one progress event
    // at 2048 of 3000.
    EXPECT_EQ(session.TakeSent(), AddRequest("sa1"));
    EXPECT_THAT(album.events, ElementsAre("photo-progress " + path + " 2048 3000"));

    // An empty answer to the add completes the upload and reports 3000 of 3000.
    Answer("sa1", "", "mireval.test");
    EXPECT_THAT(album.events, ElementsAre("photo-progress " + path + " 2048 3000",
                                          "photo-progress " + path + " 3000 3000"));
    PumpAlbum();
    EXPECT_EQ(session.TakeSent(), "");
}

TEST_F(AlbumUploadTest, FailuresOfTheAddAndOfTheUploadAreReported) {
    SendPicture();
    Answer("sp0", "<p xmlns='x:p'/>", kOwnJid);
    Answer("sp1", "<p xmlns='x:p'/>", kOwnJid);
    PumpAlbum();
    session.TakeSent();
    // An error answer to the add cancels the upload with the server's err value.
    Answer("sa1", "<p xmlns='x:a' err='9'/>", "mireval.test", "error");
    EXPECT_EQ(album.events.back(), "photo-cancelled " + path + " " + hash + " 9");

    // An add left unanswered for 20 s.
    SendPicture();
    Answer("sp0", "<p xmlns='x:p'/>", kOwnJid);
    Answer("sp1", "<p xmlns='x:p'/>", kOwnJid);
    PumpAlbum();
    EXPECT_THAT(session.TakeSent(), HasSubstr("<p xmlns='x:a'"));
    clock.Advance(19);
    // ExpireDeletes also times out a pending add. At 19 s the last event is still the progress
    // event.
    session.client().ExpireDeletes();
    EXPECT_THAT(album.events.back(), HasSubstr("photo-progress"));
    clock.Advance(1);
    session.client().ExpireDeletes();
    // At 20 s the unanswered add is cancelled with code -5.
    EXPECT_EQ(album.events.back(), "photo-cancelled " + path + " " + hash + " -5");

    // A refused upload, with its path and the server's code.
    album.events.clear();
    // A null hash buffer with size 0 is accepted.
    ASSERT_EQ(session.client().UploadPhoto(path.c_str(), inlinePath.c_str(), nullptr, 0), 0);
    PumpAlbum();
    Answer(IdOfLastSentIqWith(session.TakeSent(), "<p xmlns='x:p'"),
           "<p xmlns='x:p'><f err='4'/></p>", kOwnJid);
    // A refused start reports only the cancellation, with no progress event before it.
    EXPECT_THAT(album.events, ElementsAre("photo-cancelled " + path + " " + hash + " 4"));
}

TEST_F(AlbumUploadTest, APictureTheServerHoldsIsAddedAtOnce) {
    path = MakeFile("held.jpg", 3000, &hash);
    inlinePath = MakeFile("held-small.jpg", 300);
    ASSERT_EQ(session.client().UploadPhoto(path.c_str(), inlinePath.c_str(), nullptr, 0), 0);
    PumpAlbum();
    session.TakeSent();
    // x='1' means the server holds the picture. The add is sent within this answer, with no chunks
    // and no progress yet.
    Answer("rp0", "<p xmlns='x:p'><f x='1'/></p>", kOwnJid);
    EXPECT_EQ(session.TakeSent(), AddRequest("sa1"));
    EXPECT_THAT(album.events, IsEmpty());
    Answer("sa1", "", "mireval.test");
    EXPECT_THAT(album.events, ElementsAre("photo-progress " + path + " 3000 3000"));

    // Without a readable inline picture the picture cannot be added: that is reported.
    ASSERT_EQ(session.client().UploadPhoto(path.c_str(), (folder + "gone.jpg").c_str(), nullptr, 0),
              0);
    PumpAlbum();
    Answer(IdOfLastSentIqWith(session.TakeSent(), "<p xmlns='x:p'"),
           "<p xmlns='x:p'><f x='1'/></p>", kOwnJid);
    EXPECT_EQ(session.TakeSent(), "");
    // The inline picture is missing, so no add is sent and the upload is cancelled with -4.
    EXPECT_EQ(album.events.back(), "photo-cancelled " + path + " " + hash + " -4");
}

TEST_F(AlbumUploadTest, DeletionsAreReportedByTheAnswersTypeOrAfter20Seconds) {
    CXmppClient& client = session.client();
    // A null hash returns 3. Each delete is sent at once, without any pump.
    EXPECT_EQ(client.DeletePhoto(nullptr), 3);
    ASSERT_EQ(client.DeletePhoto("bbb"), 0);
    ASSERT_EQ(client.DeletePhoto("aaa"), 0);
    ASSERT_EQ(client.DeletePhoto("ccc"), 0);
    ASSERT_EQ(client.DeletePhoto("ddd"), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<iq type='set' id='sa0' to='mireval.test'><p xmlns='x:d' "
                                "h='bbb'/></iq>"));
    EXPECT_THAT(SentIqIds(sent), ElementsAre("sa0", "sa1", "sa2", "sa3"));

    Answer("sa2", "<p xmlns='x:d' h='ccc'/>", "mireval.test");
    Answer("sa3", "<p xmlns='x:d' h='ddd'/>", "mireval.test", "error");
    // A result answer reports flag 0, and an error answer reports flag 1.
    EXPECT_THAT(album.events, ElementsAre("photo-deleted ccc 0", "photo-deleted ddd 1"));

    clock.Advance(19);
    client.ExpireDeletes();
    // At 19 s neither of the two unanswered deletes is reported.
    EXPECT_EQ(album.events.size(), 2U);
    clock.Advance(1);
    // The test checks only after three calls, so it does not fix how many expiries each call
    // reports. It expects aaa before bbb.
    client.ExpireDeletes();
    client.ExpireDeletes();
    client.ExpireDeletes();
    EXPECT_THAT(album.events, ElementsAre("photo-deleted ccc 0", "photo-deleted ddd 1",
                                          "photo-deleted aaa 1", "photo-deleted bbb 1"));
    // A delete already reported as expired is not reported again when its answer arrives.
    Answer("sa1", "<p xmlns='x:d' h='aaa'/>", "mireval.test");  // too late: reported already
    EXPECT_EQ(album.events.size(), 4U);
}

TEST_F(AlbumUploadTest, CancellingAnAlbumUploadTellsTheOwnAccount) {
    path = MakeFile("cancel.jpg", 3000, &hash);
    // The inline picture here is the main file itself.
    ASSERT_EQ(session.client().UploadPhoto(path.c_str(), path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(session.client().CancelPhotoUpload(nullptr), 3);
    // Cancelling before any pump sends the cancel message to the own account at once, and the
    // upload leaves the queue.
    EXPECT_EQ(session.client().CancelPhotoUpload(path.c_str()), 0);
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='13800000000@mireval.test'><c h='" + hash + "'/></message>");
    PumpAlbum();
    EXPECT_EQ(session.TakeSent(), "");
}

}  // namespace
