// What tells the server and the peers that a text arrived or went out, over a scripted transport
// after a header login that turns acks on: the answers that let them forget a received text wait
// for the application's store; the server's acks tell which sent texts it took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeConnection.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kDomain = "mireval.test";
constexpr const char* kJid = "13800000001@mireval.test";
constexpr const char* kPeer = "13900000000@mireval.test";
const std::string kAcks = "xmlns='urn:xmpp:sm:3'";

class DeliveryAnswersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        client.SetConnectionFactory([this](gloox::ConnectionDataHandler* handler) {
            wire = new FakeConnection(handler);
            return wire;
        });
        client.SetConnectionHandler(&events);
        client.SetMessageHandler(&messages);
        client.SetClock(&clock);
        client.SetTrustedCertificate(FakeConnection::TrustedAuthority());
    }

    // Logs in through the header, whose answer carries `attributes` besides a='1'.
    void LogIn(const std::string& attributes = "sm='3'") {
        ASSERT_EQ(client.Login(kJid, "secret", 2, "dev", "2.3", 0), 0);
        wire->negotiate();
        wire->queueInput(FakeConnection::ServerStreamHeader(kDomain, "a='1' " + attributes));
        client.OnTimer();
        client.OnTimer();
        ASSERT_EQ(client.IsConnected(), 0);
        wire->takeSent();
    }
    // One receive step of `input`, the answers held while it runs as the program holds them;
    // `stored` says whether what it brought was stored.
    std::string Step(const std::string& input, int stored = 1) {
        wire->queueInput(input);
        client.HoldAnswers();
        client.ReceiveNow();
        held = wire->takeSent();
        client.ReleaseAnswers(stored);
        return wire->takeSent();
    }
    static std::string Text(const std::string& id, const std::string& body) {
        return "<message type='chat' from='" + std::string(kPeer) + "/mv' id='" + id + "'><body>" +
               body + "</body></message>";
    }
    std::string Ack(uint32_t handled) const {
        return "<a " + kAcks + " h='" + std::to_string(handled) + "'/>";
    }
    uint32_t SentSoFar() const { return client.Session()->sentStanzaCount(); }

    ManualClock clock;
    RecordingConnectionHandler events;
    RecordingMessageHandler messages;
    CXmppClient client;
    FakeConnection* wire = nullptr;
    std::string held;  // what the last step sent while its answers were held
};

TEST_F(DeliveryAnswersTest, AnswersThatLetOthersForgetWaitUntilTheStepIsStored) {
    LogIn();
    const std::string ping =
        "<iq type='get' id='offline-1' from='mireval.test'><ping "
        "xmlns='urn:xmpp:ping'/></iq>";
    const std::string request = "<r " + kAcks + "/>";
    const std::string released =
        Step(Text("h1", "one") + Text("h2", "two") + ping + request + Text("h3", "three"));
    EXPECT_EQ(held, "") << "nothing leaves before the step is stored";
    EXPECT_EQ(messages.events.size(), 3U);
    // In order: both receipts, the ping's answer, the third receipt, then the count of all.
    const std::vector<std::string> expected = {"id='h1'", "id='h2'", "id='offline-1'", "id='h3'",
                                               "h='4'"};
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = released.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " in " << released;
        at = found;
    }
    EXPECT_THAT(released, HasSubstr("<iq type='result' id='offline-1' to='mireval.test'"));

    // Outside a held step an ack request is answered at once.
    wire->queueInput(Text("h4", "four") + request);
    client.ReceiveNow();
    EXPECT_THAT(wire->takeSent(), HasSubstr("h='5'"));
}

// Each write to the socket goes out as a packet of its own: what one turn sends leaves in one.
TEST_F(DeliveryAnswersTest, WhatOneTurnSendsLeavesInOneWrite) {
    LogIn();
    const std::string request = "<r " + kAcks + "/>";
    int before = wire->sendCalls();
    ASSERT_EQ(client.SendChatText(kPeer, "with its ack request"), 0);
    EXPECT_EQ(wire->sendCalls() - before, 1) << "a text and the ack request after it";
    EXPECT_THAT(wire->takeSent(), HasSubstr("with its ack request</body></message>" + request));

    before = wire->sendCalls();
    const std::string released = Step(Text("h1", "one") + Text("h2", "two") + request);
    EXPECT_EQ(wire->sendCalls() - before, 1) << "the answers a store lets go: " << released;
    EXPECT_THAT(released, HasSubstr("h='2'"));

    before = wire->sendCalls();
    wire->queueInput(Text("h3", "three") + request);
    client.ReceiveNow();
    EXPECT_EQ(wire->sendCalls() - before, 1) << "the answers of one read";
    EXPECT_THAT(wire->takeSent(), HasSubstr("h='3'"));
}

TEST_F(DeliveryAnswersTest, AStepThatWasNotStoredIsNeverAnsweredNorCounted) {
    LogIn();
    const std::string released =
        Step(Text("h1", "lost") +
                 "<iq type='get' id='offline-1'><ping xmlns='urn:xmpp:ping'/>"
                 "</iq><r " +
                 kAcks + "/>",
             0);
    EXPECT_EQ(held + released, "");
    // Nothing later may report what that step brought handled either.
    EXPECT_EQ(Step(Text("h2", "later") + "<r " + kAcks + "/>"), "");

    // The server hands the text out again at the next login: it is a new text for the
    // application, which never kept it, not a copy of one received.
    LogIn();
    Step(Text("h1", "lost"));
    EXPECT_EQ(std::count_if(messages.events.begin(), messages.events.end(),
                            [](const std::string& event) {
                                return event.rfind("message " + std::string(kPeer) + " lost ", 0) ==
                                       0;
                            }),
              2)
        << ::testing::PrintToString(messages.events);
}

TEST_F(DeliveryAnswersTest, ATextTheServerTookIsNeitherResentNorFailedAndItsReceiptStillCounts) {
    LogIn();
    ASSERT_EQ(client.SendChatText(kPeer, "kept for you"), 0);
    EXPECT_THAT(wire->takeSent(), HasSubstr("<r " + kAcks + "/>"));
    const uint32_t number = SentSoFar();
    Step(Ack(number - 1));  // the stanzas before it only
    EXPECT_FALSE(messages.Has("taken " + std::string(kPeer) + " kept for you"));
    Step(Ack(number));
    EXPECT_TRUE(messages.Has("taken " + std::string(kPeer) + " kept for you"));

    for (int seconds = 0; seconds < 60; seconds += 10) {
        clock.Advance(10);
        client.PumpOutgoing();
        client.PumpOutgoing();
    }
    EXPECT_THAT(wire->takeSent(), Not(HasSubstr("kept for you")));
    EXPECT_EQ(messages.Count("failed " + std::string(kPeer) + " kept for you"), 0U);

    const std::string id = client.PendingMessages().front().id;
    Step("<iq type='result' id='" + id + "' from='" + kPeer + "/mv'><m/></iq>");
    EXPECT_TRUE(messages.Has("acked " + std::string(kPeer) + " kept for you"));
}

// Each request costs the server an answer: texts sent while one is out wait for its answer, and
// one request then covers them all.
TEST_F(DeliveryAnswersTest, OneAckRequestIsOutAtATimeAndTheNextCoversWhatWentOutMeanwhile) {
    LogIn();
    const std::string request = "<r " + kAcks + "/>";
    const auto requests = [](const std::string& sent) {
        size_t count = 0;
        for (size_t at = sent.find("<r "); at != std::string::npos; at = sent.find("<r ", at + 1)) {
            ++count;
        }
        return count;
    };
    for (const char* text : {"one", "two", "three"}) {
        ASSERT_EQ(client.SendChatText(kPeer, text), 0);
    }
    const std::string sent = wire->takeSent();
    EXPECT_EQ(requests(sent), 1U) << sent;
    EXPECT_THAT(sent, HasSubstr("one</body></message>" + request));
    const uint32_t first = SentSoFar() - 2;

    const std::string asked = Step(Ack(first)) + held;
    EXPECT_TRUE(messages.Has("taken " + std::string(kPeer) + " one"));
    EXPECT_FALSE(messages.Has("taken " + std::string(kPeer) + " two"));
    EXPECT_EQ(requests(asked), 1U) << "the count of the two after it is asked for: " << asked;

    EXPECT_EQ(Step(Ack(SentSoFar())) + held, "") << "nothing more to ask for";
    EXPECT_TRUE(messages.Has("taken " + std::string(kPeer) + " two"));
    EXPECT_TRUE(messages.Has("taken " + std::string(kPeer) + " three"));
    ASSERT_EQ(client.SendChatText(kPeer, "four"), 0);
    EXPECT_EQ(requests(wire->takeSent()), 1U) << "asked at once: no request is out";
}

TEST_F(DeliveryAnswersTest, ATextTheServerRefusedFailsAtOnce) {
    LogIn();
    ASSERT_EQ(client.SendChatText(kPeer, "anyone there?"), 0);
    const std::string id = client.PendingMessages().front().id;
    Step("<message type='error' id='" + id + "' from='" + kPeer +
         "'><body>anyone there?</body><error type='cancel'><service-unavailable "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>");
    EXPECT_TRUE(messages.Has("failed " + std::string(kPeer) + " anyone there?"));
    EXPECT_TRUE(client.PendingMessages().empty());
}

TEST_F(DeliveryAnswersTest, WithoutAcksFromTheServerTheResendRuleDecides) {
    LogIn("");
    ASSERT_EQ(client.SendChatText(kPeer, "hello"), 0);
    EXPECT_THAT(wire->takeSent(), Not(HasSubstr("urn:xmpp:sm:3")));
    Step(Ack(100));
    EXPECT_FALSE(messages.Has("taken " + std::string(kPeer) + " hello"));
    clock.Advance(10);
    client.PumpOutgoing();
    client.PumpOutgoing();
    client.PumpOutgoing();
    EXPECT_TRUE(messages.Has("failed " + std::string(kPeer) + " hello"));
}

}  // namespace
