// Chat against Prosody with a python3-slixmpp client as the peer: texts and signals both ways.
// A standard server has no receipts, so the core's texts run into the resend rule there.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/CXmppClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using mireval::test::ChildProcess;
using mireval::test::ProsodyServer;
using mireval::test::readTextFile;
using mireval::test::TempFolder;

namespace {

// The core logs in as kPhone and the python peer as kPeerPhone; SetUp adds both accounts with the
// one password.
constexpr const char* kPhone = "13800000041";
constexpr const char* kPeerPhone = "13800000042";
constexpr const char* kPassword = "prosody-chat-secret";

class ChatProsodyTest : public ::testing::Test {
  protected:
    // The clock and handlers are set before Login, so the logged-in event is recorded and resend
    // times follow the manual clock. The peer starts only after login, and SetUp waits for its
    // "ready" line.
    void SetUp() override {
        ASSERT_TRUE(prosody.running()) << prosody.log();
        ASSERT_TRUE(prosody.addAccount(kPhone, kPassword));
        ASSERT_TRUE(prosody.addAccount(kPeerPhone, kPassword));
        client.SetClock(&clock);
        client.SetConnectionHandler(&connection);
        client.SetMessageHandler(&messages);
        client.SetTrustedCertificate(prosody.certificatePath());
        ASSERT_EQ(client.Login(prosody.jid(kPhone).c_str(), kPassword, 2, "device", "2.3", 1), 0);
        ASSERT_TRUE(connection.PumpUntil(client, "logged-in")) << Tail(prosody.log());

        const std::string script =
            std::string(MIREVAL_SOURCE_DIR) + "/tests/support/slixmpp_chat_peer.py";
        ASSERT_TRUE(peer.start({"/usr/bin/python3", script, Peer(), kPassword, prosody.address(),
                                prosody.certificatePath()},
                               peerLog));
        ASSERT_TRUE(AwaitPeer("ready")) << Describe();
    }

    std::string Peer() const { return prosody.jid(kPeerPhone); }
    std::string Self() const { return prosody.jid(kPhone); }

    // Counts only matches followed by '\n', so a line the peer has not yet finished writing is not
    // counted.
    size_t PeerCount(const std::string& line) const {
        const std::string text = readTextFile(peerLog);
        size_t count = 0;
        for (size_t at = text.find(line + "\n"); at != std::string::npos;
             at = text.find(line + "\n", at + 1)) {
            ++count;
        }
        return count;
    }
    // Runs the tick (not the send pump) until the peer printed line `times` times.
    bool AwaitPeer(const std::string& line, size_t times = 1) {
        return PumpClientsUntil({&client}, [&] { return PeerCount(line) >= times; });
    }
    bool Await(const std::string& event) {
        return PumpClientsUntil({&client}, [&] { return messages.Has(event); });
    }

    static std::string Tail(const std::string& text) {
        // Keeps at most the last 4000 characters: a 5000-character log is cut to characters 1000
        // to 4999, and shorter text is returned whole.
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    }
    std::string Describe() const {
        std::string text = "core:";
        for (const auto& event : messages.events) {
            text += " [" + event + "]";
        }
        return text + "\npeer:\n" + readTextFile(peerLog) + "\nprosody log (tail):\n" +
               Tail(prosody.log());
    }

    TempFolder peerFolder{"mireval-chat-peer"};
    ProsodyServer prosody;
    // Starts at the real time; afterwards it moves only through Advance, so resends happen exactly
    // when the test chooses.
    ManualClock clock{static_cast<time_t>(std::time(nullptr))};
    RecordingConnectionHandler connection;
    RecordingMessageHandler messages;
    CXmppClient client;
    ChildProcess peer;
    // peerFolder is declared earlier, so it is initialized first and its path exists when this is
    // built.
    std::string peerLog = peerFolder.path() + "/peer.log";
};

TEST_F(ChatProsodyTest, TextsAndSignalsBothWaysAndTheUnacknowledgedTextFails) {
    // The text, the two signals and the nudge all go out before any pumping; the peer prints one
    // line for each.
    ASSERT_EQ(client.SendChatText(Peer().c_str(), "ping from core"), 0);
    ASSERT_EQ(client.SendChatState(Peer().c_str(), 0, nullptr), 0);
    ASSERT_EQ(client.SendChatState(Peer().c_str(), 5, "corehash"), 0);
    ASSERT_EQ(client.SendVibrate(Peer().c_str()), 0);
    const std::string ping = "message " + Self() + " ping from core";
    ASSERT_TRUE(AwaitPeer(ping)) << Describe();
    ASSERT_TRUE(AwaitPeer("signal " + Self() + " v")) << Describe();
    // The peer reports state 0 as "i" and state 5 as "rv" with its hash, each exactly once.
    EXPECT_EQ(PeerCount("signal " + Self() + " i"), 1U);
    EXPECT_EQ(PeerCount("signal " + Self() + " rv corehash"), 1U);

    ASSERT_TRUE(Await("vibrate " + Peer())) << Describe();
    EXPECT_TRUE(messages.Has("message " + Peer() + " pong from peer -"));
    EXPECT_TRUE(messages.Has("signal " + Peer() + " 0 -"));
    EXPECT_TRUE(messages.Has("signal " + Peer() + " 5 peerhash"));

    // No receipt can come through a standard server: two resends, then the failure.
    clock.Advance(10);
    // After the clock moves 10 seconds, each PumpOutgoing sends one more copy, and the loop waits
    // until the peer has printed the text 2 and then 3 times.
    for (size_t copies = 2; copies <= 3; ++copies) {
        client.PumpOutgoing();
        ASSERT_TRUE(AwaitPeer(ping, copies)) << Describe();
    }
    EXPECT_FALSE(messages.Has("failed " + Peer() + " ping from core"));
    // With both resends used, this pump reports the failure instead of sending again.
    client.PumpOutgoing();
    EXPECT_TRUE(messages.Has("failed " + Peer() + " ping from core")) << Describe();
    EXPECT_FALSE(messages.Has("acked " + Peer() + " ping from core"));

    // A failed text leaves the session usable: a new text still reaches the peer.
    ASSERT_EQ(client.SendChatText(Peer().c_str(), "bye"), 0);
    ASSERT_TRUE(AwaitPeer("message " + Self() + " bye")) << Describe();
}

}  // namespace
