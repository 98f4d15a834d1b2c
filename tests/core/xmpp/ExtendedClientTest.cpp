/*
 * Tests an ExtendedClient running over a FakeConnection. The fixture opens the stream by
 * delivering a server header and throws away what was sent up to then, so each test sees only its
 * own traffic. Requests go out through sendTracked or sendRaw with an IqHandler and a context.
 * Replies are fed in with deliver and checked through RecordingIqHandler, which stores one Answer
 * per callback, and through trackedCount. Other tests cover which sender may answer a request,
 * replies that must reach no handler, custom children carrying the StanzaCustom extension, and
 * stanzas with too many children.
 */
#include <gtest/gtest.h>

#include <gloox/error.h>
#include <gloox/iq.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xmpp/ExtendedClient.h"
#include "core/xmpp/StanzaCustom.h"
#include "tests/support/FakeConnection.h"

namespace {

// What one IQ handler was told.
struct Answer {
    // Holds what handleIqID was given, or -1 when the IQ arrived through handleIq.
    int context;  // -1: unsolicited
    std::string id;
    gloox::IQ::IqType type;
    std::string from;
    std::string customElement;  // name of the first custom child, if any
    bool hasError;
};

// Keeps every IQ it is handed, in order of arrival, so a test can check both how many came and
// what each held.
class RecordingIqHandler : public gloox::IqHandler {
  public:
    // Returning true reports the unsolicited IQ as handled.
    bool handleIq(const gloox::IQ& iq) override {
        record(iq, -1);
        return true;
    }
    void handleIqID(const gloox::IQ& iq, int context) override { record(iq, context); }

    std::vector<Answer> answers;

  private:
    void record(const gloox::IQ& iq, int context) {
        // findExtension yields null when the IQ carries no extension of type ExtCustom.
        const auto* custom = iq.findExtension<gloox::StanzaCustom>(gloox::ExtCustom);
        // Both checks are needed because the extension may exist without an element. The name is
        // read only when both are present.
        std::string element =
            custom != nullptr && custom->element() != nullptr ? custom->element()->name() : "";
        answers.push_back(
            {context, iq.id(), iq.subtype(), iq.from().full(), element, iq.error() != nullptr});
    }
};

class RecordingMessageHandler : public gloox::MessageHandler {
  public:
    void handleMessage(const gloox::Message& msg, gloox::MessageSession*) override {
        const auto* custom = msg.findExtension<gloox::StanzaCustom>(gloox::ExtCustom);
        // Pushes an empty name for a message without the extension, so customNames has one entry
        // per message handed over.
        customNames.push_back(custom != nullptr ? custom->element()->name() : "");
    }
    std::vector<std::string> customNames;
};

// A library client on a fake transport with the stream open.
class ExtendedClientTest : public testing::Test {
  protected:
    // The certificate and the connection are set before connect. connect(false) returns without
    // blocking, so the test drives all input itself through deliver.
    void SetUp() override {
        client = std::make_unique<ExtendedClient>(gloox::JID("13800000000@d.test/mv"), "pw");
        client->setTrustedCertificate(FakeConnection::TrustedAuthority());
        wire = new FakeConnection(client.get());
        client->setConnectionImpl(wire);
        ASSERT_TRUE(client->connect(false));
        // takeSent empties the outgoing buffer, so the client's opening header cannot match a
        // later find on what was sent.
        wire->deliver(FakeConnection::ServerStreamHeader("d.test"));
        wire->takeSent();
    }

    // Builds a get IQ to d.test with a q child in x:r. With an empty id no id attribute is set,
    // which leaves sendTracked to make one.
    std::unique_ptr<gloox::Tag> MakeRequest(const std::string& id = "") {
        auto iq = std::make_unique<gloox::Tag>("iq");
        iq->addAttribute("type", "get");
        iq->addAttribute("to", "d.test");
        if (!id.empty()) {
            iq->addAttribute("id", id);
        }
        // A Tag built with a parent is added to that parent as a child.
        new gloox::Tag(iq.get(), "q", "xmlns", "x:r");
        return iq;
    }

    std::unique_ptr<ExtendedClient> client;
    FakeConnection* wire = nullptr;
    RecordingIqHandler handler;
};

// sendTracked writes the id into the caller's tag: a given id is kept, and a missing one is set.
TEST_F(ExtendedClientTest, TrackedRequestKeepsItsIdOrGetsAGeneratedOne) {
    auto withId = MakeRequest("qrs");
    client->sendTracked(withId.get(), &handler, 65451);
    EXPECT_EQ(withId->findAttribute("id"), "qrs");
    EXPECT_NE(wire->takeSent().find("id='qrs'"), std::string::npos);

    auto withoutId = MakeRequest();
    client->sendTracked(withoutId.get(), &handler, 65451);
    const std::string& id = withoutId->findAttribute("id");
    // rfind at position 0 tests for a prefix. The generated id is "uid:", then 8 characters, one
    // separator and 8 more, 21 characters in all.
    EXPECT_EQ(id.rfind("uid:", 0), 0u) << id;
    EXPECT_EQ(id.size(), 4u + 8 + 1 + 8) << id;
    EXPECT_NE(wire->takeSent().find("id='" + id + "'"), std::string::npos);
    // Both requests are still tracked because neither has been answered yet.
    EXPECT_EQ(client->trackedCount(), 2u);
}

TEST_F(ExtendedClientTest, AnswersReachTheHandlerWithTheirContext) {
    auto request = MakeRequest("qrs");
    client->sendTracked(request.get(), &handler, 65451);
    wire->deliver("<iq type='result' id='qrs' from='d.test'><q xmlns='x:r'><i n='r1'/></q></iq>");

    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].context, 65451);
    EXPECT_EQ(handler.answers[0].type, gloox::IQ::Result);
    EXPECT_EQ(handler.answers[0].from, "d.test");
    EXPECT_EQ(handler.answers[0].customElement, "q");
    // The entry is removed as soon as its answer is routed, so the count falls back to zero.
    EXPECT_EQ(client->trackedCount(), 0u);

    // A second answer with the same id is no longer tracked.
    wire->deliver("<iq type='result' id='qrs' from='d.test'/>");
    EXPECT_EQ(handler.answers.size(), 1u);
}

TEST_F(ExtendedClientTest, ErrorAnswersAreRoutedWithTheirError) {
    auto request = MakeRequest();
    client->sendTracked(request.get(), &handler, 65449);
    // The error reply has no from. The table in OnlyTheOneAskedAnswers accepts that for a request
    // sent to d.test.
    wire->deliver("<iq type='error' id='" + request->findAttribute("id") +
                  "'><error type='cancel'><item-not-found "
                  "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].context, 65449);
    EXPECT_EQ(handler.answers[0].type, gloox::IQ::Error);
    EXPECT_TRUE(handler.answers[0].hasError);
}

// A chat message is tracked by its id just like an IQ. sendRaw tracks prewritten text under the id
// passed beside it. Answers are handed over in the order they are delivered.
TEST_F(ExtendedClientTest, ChatMessagesAndRawFramesAreTrackedByTheirIds) {
    gloox::Tag message("message");
    message.addAttribute("type", "chat");
    message.addAttribute("to", "13900000000@d.test");
    message.addAttribute("id", "msg7");
    new gloox::Tag(&message, "body", "hi");
    client->sendTracked(&message, &handler, 65456);
    client->sendRaw("<iq type='set' id='sof3'/>", "sof3", "", &handler, 65443);
    EXPECT_NE(wire->sent().find("<iq type='set' id='sof3'/>"), std::string::npos);

    // The message went to a bare JID, so a reply from any resource of that user counts as its
    // answer.
    wire->deliver("<iq type='result' id='msg7' from='13900000000@d.test/mv'><m/></iq>");
    wire->deliver("<iq type='result' id='sof3'><offline xmlns='xmpp:offline:file'/></iq>");

    ASSERT_EQ(handler.answers.size(), 2u);
    EXPECT_EQ(handler.answers[0].context, 65456);
    EXPECT_EQ(handler.answers[0].customElement, "m");
    EXPECT_EQ(handler.answers[1].context, 65443);
    EXPECT_EQ(handler.answers[1].id, "sof3");
}

// isAnswerFrom(to, from) decides whether a reply from from answers a request sent to to. Each row
// gives the expected verdict.
TEST_F(ExtendedClientTest, OnlyTheOneAskedAnswers) {
    struct Case {
        const char* to;
        const char* from;
        bool answers;
    };
    const Case cases[] = {
        // No to: the own server on behalf of the account.
        {"", "", true},
        {"", "d.test", true},
        {"", "13800000000@d.test", true},
        {"", "13800000000@d.test/other", false},
        {"", "13900000000@d.test/mv", false},
        {"", "conference.d.test", false},
        {"", "d.test.evil", false},
        {"", "@@", false},
        // The own server by name.
        {"d.test", "", true},
        {"d.test", "D.TEST", true},
        {"d.test", "13800000000@d.test", false},
        {"d.test", "evil.example", false},
        // A user: any resource of that user, nobody else, and not the server on its behalf.
        {"13900000000@d.test", "13900000000@d.test/mv", true},
        {"13900000000@d.test/mv", "13900000000@d.test/other", true},
        {"13900000000@d.test", "13700000000@d.test/mv", false},
        {"13900000000@d.test", "", false},
        {"13900000000@d.test", "d.test", false},
        // Another service.
        {"conference.d.test", "conference.d.test", true},
        {"conference.d.test", "", false},
        {"conference.d.test", "r1@conference.d.test/n", false},
    };
    // Each row is reported with its to and from, so a failing row can be found.
    for (const Case& c : cases) {
        EXPECT_EQ(client->isAnswerFrom(c.to, c.from), c.answers)
            << "to '" << c.to << "', from '" << c.from << "'";
    }
}

// Replies with the right id but from a user or an unrelated host are ignored, and the request
// stays tracked. The later reply from d.test still reaches the handler and ends the tracking.
TEST_F(ExtendedClientTest, AForgedAnswerLeavesTheRequestWaiting) {
    auto request = MakeRequest("q1");
    client->sendTracked(request.get(), &handler, 65451);
    wire->deliver("<iq type='result' id='q1' from='13900000000@d.test/mv'/>");
    wire->deliver("<iq type='error' id='q1' from='evil.example'><error type='cancel'/></iq>");
    EXPECT_TRUE(handler.answers.empty());
    EXPECT_EQ(client->trackedCount(), 1u);

    wire->deliver("<iq type='result' id='q1' from='d.test'/>");
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].from, "d.test");
    EXPECT_EQ(client->trackedCount(), 0u);
}

// With a null handler nothing is tracked. A reply to the sent id and a reply to an id never sent
// both reach no handler.
TEST_F(ExtendedClientTest, UntrackedRequestsAreNotRouted) {
    auto request = MakeRequest("plain");
    client->sendTracked(request.get(), nullptr, 0);
    wire->deliver("<iq type='result' id='plain' from='d.test'/>");
    wire->deliver("<iq type='result' id='never-sent' from='d.test'/>");
    EXPECT_TRUE(handler.answers.empty());
    EXPECT_EQ(client->trackedCount(), 0u);
}

TEST_F(ExtendedClientTest, CustomChildrenOfReceivedStanzasCarryTheExtension) {
    // Registers for unsolicited IQs that carry the custom extension.
    client->registerIqHandler(&handler, gloox::ExtCustom);
    RecordingMessageHandler messages;
    client->registerMessageHandler(&messages);

    wire->deliver("<iq type='get' id='a1' from='d.test'><q xmlns='x:r'/></iq>");
    wire->deliver("<iq type='get' id='a2' from='d.test'><q xmlns='x:other'/></iq>");
    wire->deliver("<iq type='set' id='a3' from='d.test'><rtpbridge xmlns='" +
                  std::string(kRelayNamespace) + "'/></iq>");
    wire->deliver("<message from='13900000000@d.test/mv'><body>hi</body></message>");
    wire->deliver("<message from='13900000000@d.test/mv'><jingle xmlns='j:r'/></message>");
    wire->deliver("<message from='13900000000@d.test/mv'><rd/></message>");

    // Only two of the three IQs arrive: the q in x:other is no custom child, so that IQ has no
    // extension to match.
    ASSERT_EQ(handler.answers.size(), 2u);
    EXPECT_EQ(handler.answers[0].id, "a1");
    EXPECT_EQ(handler.answers[0].customElement, "q");
    EXPECT_EQ(handler.answers[1].customElement, "rtpbridge");
    // Every message reaches the message handler. A plain body gives no custom child, while jingle
    // and rd do.
    EXPECT_EQ(messages.customNames, (std::vector<std::string>{"", "jingle", "rd"}));
}

// The library matches a stanza's extensions at a cost that grows with the square of the like
// children a filter selects: a stanza with more children than the protocol ever has is dropped
// before anything matches it, whatever its kind; the stanzas after it are handled as ever.
TEST_F(ExtendedClientTest, StanzasWithMoreChildrenThanTheBoundAreDropped) {
    // Handlers are registered so that a dropped stanza would show up as a missing entry rather
    // than as a missing handler.
    client->registerIqHandler(&handler, gloox::ExtCustom);
    RecordingMessageHandler messages;
    client->registerMessageHandler(&messages);
    const auto children = [](const std::string& child, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += child;
        }
        return text;
    };
    // kMostStanzaChildren is the largest child count still handled.
    const size_t bound = ExtendedClient::kMostStanzaChildren;
    // One child above the bound is enough to drop the message, before any of its children is
    // matched.
    wire->deliver("<message from='13900000000@d.test/mv'>" + children("<i/>", bound + 1) +
                  "</message>");
    // The body does not save the message: the child count alone decides.
    wire->deliver("<message from='13900000000@d.test/mv'><body>x</body>" + children("<i/>", 3000) +
                  "</message>");
    // An IQ is dropped the same way, even though every one of its 3000 children would match the
    // filter.
    wire->deliver("<iq type='get' id='q1' from='d.test'>" + children("<q xmlns='x:r'/>", 3000) +
                  "</iq>");
    EXPECT_TRUE(messages.customNames.empty());
    EXPECT_TRUE(handler.answers.empty());

    // Exactly the bound is still handled. This also shows the client goes on working after the
    // drops.
    wire->deliver("<message from='13900000000@d.test/mv'>" + children("<i/>", bound) +
                  "</message>");
    wire->deliver("<iq type='get' id='q2' from='d.test'><q xmlns='x:r'/></iq>");
    EXPECT_EQ(messages.customNames, std::vector<std::string>{"i"});
    ASSERT_EQ(handler.answers.size(), 1u);
    EXPECT_EQ(handler.answers[0].id, "q2");
}

// filterString joins the gloox filter expressions with '|', ending in a bar, starting with
// /message/r and /message/v.
TEST(StanzaCustom, FilterListsEveryExpressionAndEndsWithABar) {
    gloox::StanzaCustom custom;
    const std::string& filter = custom.filterString();
    EXPECT_EQ(filter.rfind("/message/r|/message/v|", 0), 0u);
    EXPECT_EQ(filter.back(), '|');
    EXPECT_NE(filter.find("|/iq/rtpbridge[@xmlns='x:rtp:bridge']|/iq/h[@xmlns='r:h']|/message/h|"),
              std::string::npos);
    // The extension type is one above ExtUser. A default StanzaCustom holds no element, so tag()
    // returns null.
    EXPECT_EQ(custom.extensionType(), gloox::ExtUser + 1);
    EXPECT_EQ(custom.tag(), nullptr);

    gloox::Tag matched("q", "xmlns", "x:r");
    // The round trip through newInstance, clone and tag gives back the matched element's XML. Each
    // result is owned by the caller, hence the unique_ptrs.
    std::unique_ptr<gloox::StanzaExtension> made(custom.newInstance(&matched));
    std::unique_ptr<gloox::StanzaExtension> copy(made->clone());
    std::unique_ptr<gloox::Tag> out(copy->tag());
    EXPECT_EQ(out->xml(), "<q xmlns='x:r'/>");
}

}  // namespace
