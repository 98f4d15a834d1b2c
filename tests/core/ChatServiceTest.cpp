// Chat texts, receipts, signals and raw frames end to end through the local service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gloox/event.h>
#include <gloox/eventhandler.h>
#include <gloox/iq.h>
#include <gloox/iqhandler.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CXmppClient.h"
#include "core/xmpp/RawFrame.h"
#include "tests/support/LocalService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RawStream.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using mireval::test::LocalService;
using mireval::test::RawStream;
using testing::MatchesRegex;

namespace {

constexpr const char* kPassword = "chat-secret";

// One account with its client object and what it heard.
struct User {
    explicit User(std::string phoneNumber) : phone(std::move(phoneNumber)) {
        client.SetClock(&clock);
        client.SetConnectionHandler(&connection);
        client.SetMessageHandler(&messages);
    }
    std::string phone;
    ManualClock clock{static_cast<time_t>(std::time(nullptr))};
    RecordingConnectionHandler connection;
    RecordingMessageHandler messages;
    CXmppClient client;
};

class ChatServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        for (User* user : {&alice, &bob, &carol}) {
            ASSERT_TRUE(service.addAccount(user->phone, kPassword));
        }
    }

    void LogIn(User& user) {
        user.client.SetTrustedCertificate(service.certificatePath());
        ASSERT_EQ(
            user.client.Login(service.jid(user.phone).c_str(), kPassword, 2, "device-1", "2.3", 1),
            0);
        ASSERT_TRUE(user.connection.PumpUntil(user.client, "logged-in")) << service.log();
    }

    std::string Jid(const User& user) const { return service.jid(user.phone); }

    bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
        std::vector<IXmppClient*> all = {&alice.client, &bob.client, &carol.client};
        return PumpClientsUntil(all, m_resending ? all : std::vector<IXmppClient*>{}, done,
                                seconds);
    }
    void PumpFor(double seconds) {
        PumpUntil([] { return false; }, seconds);
    }

    // The service handles a stream in order: once a ping sent now is answered, everything the
    // user sent before it has been handled.
    bool ServiceHasHandledAllSentBy(User& user) {
        m_pong.answered = false;
        user.client.Session()->xmppPing(gloox::JID(service.address()), &m_pong);
        return PumpUntil([&] { return m_pong.answered; });
    }

    std::string Describe() const {
        std::string text;
        for (const User* user : {&alice, &bob, &carol}) {
            text += user->phone + ":";
            for (const auto& event : user->messages.events) {
                text += " [" + event + "]";
            }
            text += "\n";
        }
        return text + "service log:\n" + service.log();
    }

    struct Pong : gloox::EventHandler {
        void handleEvent(const gloox::Event& event) override {
            answered = event.eventType() == gloox::Event::PingPong;
        }
        bool answered = false;
    };

    Pong m_pong;  // outlives the sessions that may still answer it
    // Whether PumpUntil runs the send pumps (and so the resend step) as the application does.
    bool m_resending = true;
    LocalService service;
    User alice{"13800000021"};
    User bob{"13800000022"};
    User carol{"13800000023"};
};

TEST_F(ChatServiceTest, TextIsDeliveredAndAcknowledgedByItsRecipient) {
    LogIn(alice);
    LogIn(bob);
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "hello <&> 'bob'"), 0);
    const std::string acked = "acked " + Jid(bob) + " hello <&> 'bob'";
    ASSERT_TRUE(PumpUntil([&] { return alice.messages.Has(acked); })) << Describe();
    EXPECT_EQ(bob.messages.events,
              std::vector<std::string>{"message " + Jid(alice) + " hello <&> 'bob' -"});
    EXPECT_TRUE(alice.client.PendingMessages().empty());
}

// A text and the ack request after it are two small writes: with Nagle's rule the second one
// waits for the server's delayed ack of the first.
TEST_F(ChatServiceTest, SessionSocketSendsEachWriteWithoutDelay) {
    LogIn(alice);
    const int socket = alice.client.SessionSocket();
    ASSERT_GE(socket, 0);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

TEST_F(ChatServiceTest, SignalsAndNudgesTravelBothWays) {
    LogIn(alice);
    LogIn(bob);
    EXPECT_EQ(alice.client.SendChatState(Jid(bob).c_str(), 0, nullptr), 0);
    EXPECT_EQ(alice.client.SendChatState(Jid(bob).c_str(), 3, nullptr), 0);
    EXPECT_EQ(bob.client.SendChatState(Jid(alice).c_str(), 5, "9f0a"), 0);
    EXPECT_EQ(bob.client.SendVibrate(Jid(alice).c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] {
        return bob.messages.events.size() == 2 && alice.messages.events.size() == 2;
    })) << Describe();
    EXPECT_EQ(bob.messages.events, (std::vector<std::string>{"signal " + Jid(alice) + " 0 -",
                                                             "signal " + Jid(alice) + " 3 -"}));
    EXPECT_EQ(alice.messages.events,
              (std::vector<std::string>{"signal " + Jid(bob) + " 5 9f0a", "vibrate " + Jid(bob)}));
}

TEST_F(ChatServiceTest, TextToAnOfflineUserArrivesAtItsNextLoginWithItsTime) {
    LogIn(alice);
    const time_t sent = std::time(nullptr);
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "while you were away"), 0);
    ASSERT_TRUE(ServiceHasHandledAllSentBy(alice)) << Describe();
    EXPECT_FALSE(alice.messages.Has("acked " + Jid(bob) + " while you were away"));

    LogIn(bob);
    ASSERT_TRUE(PumpUntil([&] { return !bob.messages.events.empty(); })) << Describe();
    const std::string event = bob.messages.events.front();
    const std::string prefix = "message " + Jid(alice) + " while you were away ";
    ASSERT_EQ(event.substr(0, prefix.size()), prefix);
    const std::string stamp = event.substr(prefix.size());
    EXPECT_THAT(stamp, MatchesRegex("[0-9]{8}T[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    std::vector<std::string> accepted;
    for (time_t at = sent; at <= sent + 1; ++at) {
        char text[32];
        std::tm utc{};
        gmtime_r(&at, &utc);
        std::strftime(text, sizeof text, "%Y%m%dT%H:%M:%S", &utc);
        accepted.push_back(text);
    }
    EXPECT_THAT(accepted, testing::Contains(stamp));

    // The late receipt still reaches the sender.
    ASSERT_TRUE(PumpUntil([&] {
        return alice.messages.Has("acked " + Jid(bob) + " while you were away");
    })) << Describe();
}

TEST_F(ChatServiceTest, TextToASessionThatIsLoggingOutIsKeptForItsNextLogin) {
    LogIn(alice);
    // Bob's first device asks for more than a connection's system buffers hold (its profile
    // with a 1 MB picture, eight times) and reads nothing, so its logout cannot close the
    // connection at once.
    const std::string picture = service.stateFolder() + "/picture.jpg";
    std::ofstream(picture, std::ios::binary) << std::string(1 << 20, 'p');
    ASSERT_TRUE(service.addPhoto(bob.phone, "big", picture));
    RawStream slow(service.address(), 5222, 1024);
    ASSERT_TRUE(slow.LogInWithCode(service.address(), bob.phone, service.issueCode(bob.phone)))
        << slow.received();
    std::string requests =
        "<iq type='set' id='v'><vCard xmlns='vcard-temp'><AVT>big</AVT></vCard></iq>";
    for (int i = 0; i < 8; ++i) {
        requests +=
            "<iq type='get' id='g" + std::to_string(i) + "'><vCard xmlns='vcard-temp'/></iq>";
    }
    ASSERT_TRUE(
        slow.Send(requests + "<iq type='set' id='out'><session xmlns='xmpp:logout'/></iq>"));
    ASSERT_TRUE(PumpUntil([&] {
        return service.log().find(Jid(bob) + " logged out") != std::string::npos;
    })) << Describe();

    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "while logging out"), 0);
    ASSERT_TRUE(ServiceHasHandledAllSentBy(alice)) << Describe();
    LogIn(bob);
    EXPECT_TRUE(PumpUntil([&] { return bob.messages.HasMessage(Jid(alice), "while logging out"); }))
        << Describe();
}

TEST_F(ChatServiceTest, OfflineTextStaysKeptUntilTheClientHasIt) {
    LogIn(alice);
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "kept until read"), 0);
    ASSERT_TRUE(ServiceHasHandledAllSentBy(alice)) << Describe();

    // Bob's first connection drops after the text arrived, before it answered anything.
    {
        RawStream dropped(service.address());
        ASSERT_TRUE(
            dropped.LogInWithCode(service.address(), bob.phone, service.issueCode(bob.phone)));
        ASSERT_TRUE(dropped.ReadUntil("kept until read")) << dropped.received();
    }
    LogIn(bob);
    ASSERT_TRUE(PumpUntil([&] { return bob.messages.HasMessage(Jid(alice), "kept until read"); }))
        << Describe();
    ASSERT_TRUE(PumpUntil([&] {
        return service.log().find(bob.phone + " has its offline texts") != std::string::npos;
    })) << Describe();

    // The client has it now: the next login gets nothing again.
    RawStream next(service.address());
    ASSERT_TRUE(next.LogInWithCode(service.address(), bob.phone, service.issueCode(bob.phone)));
    ASSERT_TRUE(next.Send("<iq type='get' id='after-login'><ping xmlns='urn:xmpp:ping'/></iq>"));
    ASSERT_TRUE(next.ReadUntil("after-login")) << next.received();
    EXPECT_EQ(next.received().find("kept until read"), std::string::npos) << next.received();
}

// A stranger's text kept while Bob was away, with thousands of children where the protocol has a
// few: dropped unread at his login, yet acknowledged with the rest of the backlog, so that
// neither it nor the text after it is handed out again at his next login.
TEST_F(ChatServiceTest, TextWithThousandsOfChildrenIsDroppedAndNotHandedOutAgain) {
    {
        RawStream stranger(service.address());
        ASSERT_TRUE(
            stranger.LogInWithCode(service.address(), carol.phone, service.issueCode(carol.phone)));
        std::string children;
        for (int i = 0; i < 2000; ++i) {
            children += "<i/>";  // a typing signal, which would be reported
        }
        const std::string to = Jid(bob);
        ASSERT_TRUE(stranger.Send("<message type='chat' id='h1' to='" + to +
                                  "'><body>overfilled</body>" + children + "</message>"));
        ASSERT_TRUE(stranger.Send("<message type='chat' id='h2' to='" + to +
                                  "'><body>after it</body></message>"));
        ASSERT_TRUE(stranger.Send("<iq type='get' id='sent'><ping xmlns='urn:xmpp:ping'/></iq>"));
        ASSERT_TRUE(stranger.ReadUntil("'sent'")) << stranger.received();
    }
    LogIn(bob);
    ASSERT_TRUE(PumpUntil([&] {
        return service.log().find(bob.phone + " has its offline texts") != std::string::npos;
    })) << Describe();
    // The text after it, with the time it was kept.
    ASSERT_EQ(bob.messages.events.size(), 1u) << Describe();
    EXPECT_EQ(bob.messages.events[0].rfind("message " + Jid(carol) + " after it ", 0), 0u)
        << Describe();

    RawStream next(service.address());
    ASSERT_TRUE(next.LogInWithCode(service.address(), bob.phone, service.issueCode(bob.phone)));
    ASSERT_TRUE(next.Send("<iq type='get' id='after-login'><ping xmlns='urn:xmpp:ping'/></iq>"));
    ASSERT_TRUE(next.ReadUntil("after-login")) << next.received();
    EXPECT_EQ(next.received().find("overfilled"), std::string::npos) << next.received();
    EXPECT_EQ(next.received().find("after it"), std::string::npos) << next.received();
}

// Without acks from its server (here switched off for Alice) Alice's core cannot tell that the
// service took her text: with Bob's receipts lost it sends it twice more and reports it failed.
TEST_F(ChatServiceTest, LostReceiptIsResentTwiceThenReportedFailed) {
    ASSERT_TRUE(service.setFlag(bob.phone, "lose_receipts", true));
    ASSERT_TRUE(service.setFlag(alice.phone, "no_acks", true));
    LogIn(alice);
    LogIn(bob);
    const std::string text = "anyone there?";
    const std::string received = "message " + Jid(alice) + " " + text + " -";
    m_resending = false;  // each run of Alice's send pump is made by hand below
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), text.c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return bob.messages.Count(received) == 1; })) << Describe();

    alice.clock.Advance(9);
    PumpFor(0.3);
    EXPECT_EQ(bob.messages.Count(received), 1U);

    // Each copy reaches Bob under the id of the first, so his core answers it again without
    // passing the text on a second time; his receipts still never arrive.
    const auto lostReceipts = [&] {
        const std::string log = service.log();
        size_t count = 0;
        for (size_t at = log.find("lost on purpose"); at != std::string::npos;
             at = log.find("lost on purpose", at + 1)) {
            ++count;
        }
        return count;
    };
    alice.clock.Advance(1);
    for (size_t copies = 2; copies <= 3; ++copies) {
        alice.client.PumpOutgoing();
        ASSERT_TRUE(PumpUntil([&] { return lostReceipts() == copies; })) << Describe();
        EXPECT_EQ(bob.messages.Count(received), 1U);
    }
    EXPECT_FALSE(alice.messages.Has("failed " + Jid(bob) + " " + text));
    alice.client.PumpOutgoing();
    EXPECT_EQ(alice.messages.events, std::vector<std::string>{"failed " + Jid(bob) + " " + text});
    EXPECT_TRUE(alice.client.PendingMessages().empty());
}

// The service loses Bob's receipts. It took Alice's text (its ack), so her core neither sends it
// again nor reports it failed, however long the receipt stays away: Bob has it once.
TEST_F(ChatServiceTest, ALostReceiptLeavesATakenTextNeitherResentNorFailed) {
    ASSERT_TRUE(service.setFlag(bob.phone, "lose_receipts", true));
    LogIn(alice);
    LogIn(bob);
    const std::string text = "anyone there?";
    const std::string received = "message " + Jid(alice) + " " + text + " -";
    m_resending = false;  // each run of Alice's send pump is made by hand below
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), text.c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] {
        return bob.messages.Count(received) == 1 &&
               alice.messages.Has("taken " + Jid(bob) + " " + text) &&
               service.log().find("lost on purpose") != std::string::npos;
    })) << Describe();

    for (int run = 0; run < 3; ++run) {
        alice.clock.Advance(10);
        alice.client.PumpOutgoing();
    }
    ASSERT_TRUE(ServiceHasHandledAllSentBy(alice)) << Describe();
    PumpFor(0.3);
    EXPECT_EQ(bob.messages.Count(received), 1U);
    EXPECT_EQ(alice.messages.events, std::vector<std::string>{"taken " + Jid(bob) + " " + text});
    EXPECT_EQ(alice.client.PendingMessages().size(), 1U);
}

TEST_F(ChatServiceTest, ForgedReceiptFromAThirdUserIsIgnored) {
    LogIn(alice);
    LogIn(carol);
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "for bob only"), 0);
    // Carol answers in Bob's place: once routed by id alone, once addressed to Alice.
    const std::string id = alice.client.PendingMessages().front().id;
    carol.client.Session()->sendText("<iq type='result' id='" + id + "'><m/></iq>");
    carol.client.Session()->sendText("<iq type='result' id='" + id + "' to='" + Jid(alice) +
                                     "/mv'><m/></iq>");
    PumpFor(1);
    EXPECT_EQ(alice.messages.Count("acked " + Jid(bob) + " for bob only"), 0U) << Describe();
    EXPECT_EQ(alice.client.PendingMessages().size(), 1U);

    LogIn(bob);
    ASSERT_TRUE(PumpUntil([&] {
        return alice.messages.Has("acked " + Jid(bob) + " for bob only");
    })) << Describe();
}

// The value of attribute name in the start tag of the stanza that holds marker ("" if none).
std::string AttributeOfStanzaHolding(const std::string& text, const std::string& marker,
                                     const std::string& name) {
    const auto at = text.find(marker);
    const auto start = at == std::string::npos ? at : text.rfind("<message", at);
    if (start == std::string::npos) {
        return {};
    }
    const std::string tag = text.substr(start, text.find('>', start) - start);
    const auto value = tag.find(" " + name + "='");
    if (value == std::string::npos) {
        return {};
    }
    const auto begin = value + name.size() + 3;
    return tag.substr(begin, tag.find('\'', begin) - begin);
}

TEST_F(ChatServiceTest, ReceiptReachesTheSenderOfTheTextItAcknowledgesWhenSendersShareIds) {
    LogIn(alice);
    LogIn(carol);
    RawStream raw(service.address());
    ASSERT_TRUE(raw.LogInWithCode(service.address(), bob.phone, service.issueCode(bob.phone)))
        << raw.received();
    ASSERT_EQ(carol.client.SendChatText(Jid(bob).c_str(), "from carol"), 0);
    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "from alice"), 0);
    ASSERT_EQ(alice.client.PendingMessages().front().id, carol.client.PendingMessages().front().id);
    ASSERT_TRUE(raw.ReadUntil("<body>from carol</body>")) << raw.received();
    ASSERT_TRUE(raw.ReadUntil("<body>from alice</body>")) << raw.received();

    // Bob acknowledges Alice's text only.
    const std::string id =
        AttributeOfStanzaHolding(raw.received(), "<body>from alice</body>", "id");
    ASSERT_TRUE(raw.Send("<iq type='result' id='" + id + "'><m/></iq>"));
    ASSERT_TRUE(PumpUntil([&] { return alice.messages.Has("acked " + Jid(bob) + " from alice"); }))
        << Describe() << raw.received();
    ASSERT_TRUE(ServiceHasHandledAllSentBy(carol)) << Describe();
    // The service took Carol's text; only Bob's receipt would acknowledge it.
    EXPECT_EQ(carol.messages.events, std::vector<std::string>{"taken " + Jid(bob) + " from carol"})
        << Describe();
    EXPECT_EQ(carol.client.PendingMessages().size(), 1U);
}

TEST_F(ChatServiceTest, TextToAnUnknownUserFailsAtOnceAndIsNotMistakenForItsReply) {
    LogIn(alice);
    const std::string nobody = service.jid("13899999999");
    ASSERT_EQ(alice.client.SendChatText(nobody.c_str(), "hello?"), 0);
    // The service's refusal fails it at once; nothing took it for a receipt.
    ASSERT_TRUE(PumpUntil([&] { return !alice.messages.events.empty(); })) << Describe();
    PumpFor(0.3);
    EXPECT_EQ(alice.messages.events, std::vector<std::string>{"failed " + nobody + " hello?"});
    EXPECT_TRUE(alice.client.PendingMessages().empty());
}

// The answer to a framed request.
class AnswerRecorder : public gloox::IqHandler {
  public:
    bool handleIq(const gloox::IQ&) override { return false; }
    void handleIqID(const gloox::IQ& iq, int context) override { answers.push_back(iq.id()); }
    std::vector<std::string> answers;
};

TEST_F(ChatServiceTest, RawFramesFromTheClientLeaveTheStreamIntact) {
    LogIn(alice);
    LogIn(bob);
    AnswerRecorder recorder;
    std::string data;
    for (int i = 0; i < 2048; ++i) {
        data += static_cast<char>(i % 256);  // '<', 0xFE and 0xFF among them
    }
    gloox::Tag iq("iq");
    iq.addAttribute("type", "set");
    iq.addAttribute("id", "up0");
    new gloox::Tag(&iq, "offline", "xmlns", "x:test:unknown");
    const std::string frame = MakeRawFrame(iq, data);
    alice.client.Session()->sendRaw(frame.substr(0, 700), "up0", "", &recorder, 65000);
    alice.client.Session()->sendText(frame.substr(700));
    ASSERT_TRUE(PumpUntil([&] { return !recorder.answers.empty(); })) << Describe();

    ASSERT_EQ(alice.client.SendChatText(Jid(bob).c_str(), "after the frame"), 0);
    ASSERT_TRUE(PumpUntil([&] {
        return alice.messages.Has("acked " + Jid(bob) + " after the frame");
    })) << Describe();
}

}  // namespace
