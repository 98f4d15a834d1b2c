/*
 * Tests for the chat side of CXmppClient, driven through its CMessageHandlerT base over a
 * FakeSession on a ManualClock. Each test feeds incoming stanzas as XML strings with session.Feed,
 * reads what the client wrote with session.TakeSent, and checks the callbacks that reach the
 * strict mocks. The tests cover outgoing text and its msgN ids, receipts, timed resends and
 * failure reports, delivery with duplicate suppression and delay stamps, signals, file and call
 * elements, and escaping of outgoing markup. The last test checks the byte-unit formatting of
 * CStatisticsHandlerT on its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/CXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MockHandlers.h"

namespace {

using testing::_;
using testing::AllOf;
using testing::Field;
using testing::HasSubstr;
using testing::IsNull;
using testing::Not;
using testing::Pointee;
using testing::StartsWith;
using testing::StrEq;

using Messages = CMessageHandlerT<CXmppClient>;

// kStranger is a third party whose receipts and call elements must never count for kPeer; Full
// turns either bare JID into a full one with the "/mv" resource.
constexpr const char* kPeer = "13900000000@mireval.test";
constexpr const char* kStranger = "13700000000@mireval.test";

// A connected session whose messages reach the dispatcher, on a clock that stands still.
class CMessageHandlerTest : public testing::Test {
  protected:
    // The final TakeSent discards whatever Connect wrote, so each test's first TakeSent holds only
    // its own stanzas. The cast registers the CMessageHandlerT base as the session's message
    // handler, so fed stanzas reach the dispatcher under test.
    void SetUp() override {
        CXmppClient& client = session.client();
        client.SetClock(&clock);
        client.SetMessageHandler(&messages);
        client.SetJingleHandler(&calls);
        session.Connect();
        client.Session()->registerMessageHandler(static_cast<Messages*>(&client));
        session.TakeSent();
    }

    // Gives tests the base-class view (SendChat, PendingMessages, ResendPendingMessages) without
    // repeating the cast.
    Messages& chat() { return session.client(); }

    // A chat message from `from` (full JID) with the given id and children.
    static std::string Message(const std::string& from, const std::string& children,
                               const std::string& id = "m7", const std::string& type = "chat") {
        // An empty id leaves the attribute out entirely, which tests use for stanzas that must get
        // no receipt; the default type is "chat".
        std::string idAttribute = id.empty() ? "" : " id='" + id + "'";
        return "<message type='" + type + "' from='" + from + "' to='" + FakeSession::kUser +
               "@mireval.test/mv'" + idAttribute + ">" + children + "</message>";
    }
    static std::string Receipt(const std::string& from, const std::string& id,
                               const std::string& children = "<m/>") {
        // A receipt is an iq result whose id names the sent message; the default <m/> child marks
        // it as an acknowledgment. Receipt("", "msg0") yields from='' rather than no from.
        return "<iq type='result' id='" + id + "' from='" + from + "'>" + children + "</iq>";
    }
    static std::string Full(const std::string& bare) { return bare + "/mv"; }

    FakeSession session;
    ManualClock clock;
    // StrictMock fails on any unexpected callback, so a Feed with no EXPECT_CALL asserts that
    // nothing was delivered.
    testing::StrictMock<MockMessageHandler> messages;
    testing::StrictMock<MockJingleHandler> calls;
};

// Escaping turns a<b & 'c' into a&lt;b &amp; &apos;c&apos;. Ids count msg0 to msg99 and then wrap:
// after the first send, 99 more reach msg99 and the 101st send reuses msg0. PendingMessages still
// holds all 101 sends, two of them under msg0.
TEST_F(CMessageHandlerTest, TextGoesOutTrackedWithIdsThatRepeatAfterAHundred) {
    EXPECT_EQ(session.client().SendChatText(kPeer, "a<b & 'c'"), 0);
    EXPECT_EQ(session.TakeSent(),
              "<message type='chat' to='13900000000@mireval.test' id='msg0'>"
              "<body>a&lt;b &amp; &apos;c&apos;</body></message>");
    for (int i = 1; i < 100; ++i) {
        chat().SendChat(kPeer, "x");
    }
    EXPECT_THAT(session.TakeSent(), AllOf(HasSubstr("id='msg99'"), Not(HasSubstr("msg100"))));
    chat().SendChat(kPeer, "101st");
    EXPECT_THAT(session.TakeSent(), HasSubstr("id='msg0'><body>101st"));
    EXPECT_EQ(chat().PendingMessages().size(), 101U);
}

// The receipt comes from the peer's full JID but is matched against the bare address the text went
// to. The callback gets the bare JID and the original text, and the entry leaves the pending list.
TEST_F(CMessageHandlerTest, ReceiptFromTheRecipientAcknowledgesTheText) {
    chat().SendChat(kPeer, "hello");
    EXPECT_CALL(messages, OnMessageAcked(StrEq(kPeer), StrEq("hello")));
    session.Feed(Receipt(Full(kPeer), "msg0"));
    EXPECT_TRUE(chat().PendingMessages().empty());
}

TEST_F(CMessageHandlerTest, AnswersThatAcknowledgeNothing) {
    chat().SendChat(kPeer, "hello");
    // Unknown id, an answer without m, a forged receipt from a third user, one without from.
    session.Feed(Receipt(Full(kPeer), "msg5"));
    // A receipt with the right id from a different bare JID must not acknowledge the text.
    session.Feed(Receipt(Full(kStranger), "msg0"));
    session.Feed(Receipt("", "msg0"));
    session.Feed(Receipt(Full(kPeer), "msg0", "<error type='cancel'/>"));
    // None of the four answers removed the entry: an unknown id, a wrong sender, an empty sender
    // and an error answer all leave the text pending.
    EXPECT_EQ(chat().PendingMessages().size(), 1U);

    // The error answer ends the wait for that send; the resend waits again and is acked.
    clock.Advance(10);
    chat().ResendPendingMessages();
    EXPECT_CALL(messages, OnMessageAcked(StrEq(kPeer), StrEq("hello")));
    session.Feed(Receipt(Full(kPeer), "msg0"));
}

// The forged receipt must not consume or close the pending entry, or the genuine one that follows
// would find nothing to acknowledge.
TEST_F(CMessageHandlerTest, GenuineReceiptStillCountsAfterAForgedOne) {
    chat().SendChat(kPeer, "hello");
    session.Feed(Receipt(Full(kStranger), "msg0"));
    EXPECT_CALL(messages, OnMessageAcked(StrEq(kPeer), StrEq("hello")));
    session.Feed(Receipt(Full(kPeer), "msg0"));
}

// Trace: after 9 s a resend check sends nothing. At 10 s the text goes out again. A second check
// at the same time resends again, because age is measured from the first send. A third check
// reports failure and drops the entry, so a text gets at most two resends.
TEST_F(CMessageHandlerTest, UnansweredTextIsResentTwiceThenReportedFailed) {
    chat().SendChat(kPeer, "hello");
    session.TakeSent();
    clock.Advance(9);
    chat().ResendPendingMessages();
    EXPECT_EQ(session.TakeSent(), "");

    clock.Advance(1);
    const std::string again =
        "<message type='chat' to='13900000000@mireval.test' id='msg0'><body>hello</body>"
        "</message>";
    chat().ResendPendingMessages();
    EXPECT_EQ(session.TakeSent(), again);
    chat().ResendPendingMessages();  // the first-send time is not renewed by a resend
    EXPECT_EQ(session.TakeSent(), again);
    EXPECT_CALL(messages, OnMessageSendFailed(StrEq(kPeer), StrEq("hello")));
    chat().ResendPendingMessages();
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_TRUE(chat().PendingMessages().empty());
}

// The receipt carries the incoming id and no to attribute. A jabber:x:delay stamp is passed as the
// third callback argument, and an id-less message is delivered but not answered.
TEST_F(CMessageHandlerTest, TextWithBodyIsDeliveredAndAnsweredWithAReceipt) {
    EXPECT_CALL(messages, OnMessage(StrEq(kPeer), StrEq("hi there"), IsNull()));
    session.Feed(Message(Full(kPeer), "<body>hi there</body>"));
    EXPECT_EQ(session.TakeSent(), "<iq type='result' id='m7'><m/></iq>");

    // Stored while this user was away: the delivery stamp comes with it.
    EXPECT_CALL(messages, OnMessage(StrEq(kPeer), StrEq("late"), StrEq("20261212T08:15:00")));
    session.Feed(Message(Full(kPeer),
                         "<body>late</body><x xmlns='jabber:x:delay' from='mireval.test' "
                         "stamp='20261212T08:15:00'/>"));
    EXPECT_EQ(session.TakeSent(), "<iq type='result' id='m7'><m/></iq>");

    // Without an id there is nothing to answer.
    EXPECT_CALL(messages, OnMessage(StrEq(kPeer), StrEq("no id"), IsNull()));
    session.Feed(Message(Full(kPeer), "<body>no id</body>", ""));
    EXPECT_EQ(session.TakeSent(), "");
}

// The delivery time is the one the server wrote on a text it kept: a stamp the sender wrote,
// whatever author it names, is none (the server writes its own behind the sender's children).
TEST_F(CMessageHandlerTest, ATextTakesOnlyTheServersDeliveryStamp) {
    // Only a stamp whose from is exactly the bare server domain counts, in either the
    // urn:xmpp:delay or the jabber:x:delay namespace. A later server stamp wins over an earlier
    // sender-written one, even one that names the server. Subject, thread and foreign-namespace
    // siblings do not hide the stamp.
    const struct {
        const char* what;
        std::string children;
        const char* stamp;  // null: none
    } texts[] = {
        {"the server's, current form",
         "<body>a</body><delay xmlns='urn:xmpp:delay' from='mireval.test' stamp='1'/>", "1"},
        {"the server's, legacy form",
         "<body>a</body><x xmlns='jabber:x:delay' from='mireval.test' stamp='2'/>", "2"},
        {"naming no author", "<body>a</body><delay xmlns='urn:xmpp:delay' stamp='2099'/>", nullptr},
        {"naming the sender",
         "<body>a</body><x xmlns='jabber:x:delay' from='13900000001@mireval.test' "
         "stamp='2099'/>",
         nullptr},
        {"naming a resource of the server",
         "<body>a</body><x xmlns='jabber:x:delay' from='mireval.test/x' stamp='2099'/>", nullptr},
        {"naming another server",
         "<body>a</body><x xmlns='jabber:x:delay' from='elsewhere.test' stamp='2099'/>", nullptr},
        {"the sender's, naming the server, before the server's own",
         "<body>a</body><delay xmlns='urn:xmpp:delay' from='mireval.test' stamp='2099'/>"
         "<x xmlns='jabber:x:delay' from='mireval.test' stamp='3'/>",
         "3"},
        {"the sender's without author before the server's",
         "<body>a</body><x xmlns='jabber:x:delay' stamp='2099'/>"
         "<delay xmlns='urn:xmpp:delay' from='mireval.test' stamp='4'/>",
         "4"},
        {"a delay of another namespace",
         "<body>a</body><delay xmlns='x:other' from='mireval.test' stamp='6'/>", nullptr},
        {"with a subject and a thread",
         "<subject>s</subject><body>a</body><thread>t</thread>"
         "<x xmlns='jabber:x:delay' from='mireval.test' stamp='7'/>",
         "7"},
        {"beside an element of another namespace",
         "<body>a</body><x xmlns='jabber:x:delay' from='mireval.test' stamp='8'/><active "
         "xmlns='http://jabber.org/protocol/chatstates'/>",
         "8"},
    };
    // Each row gets its own id (t1, t2, ...). All rows share the sender and the body "a", so a
    // fixed id would make later rows look like duplicates and suppress them.
    int id = 0;
    for (const auto& text : texts) {
        SCOPED_TRACE(text.what);
        if (text.stamp != nullptr)
            EXPECT_CALL(messages, OnMessage(StrEq(kPeer), StrEq("a"), StrEq(text.stamp)));
        else
            EXPECT_CALL(messages, OnMessage(StrEq(kPeer), StrEq("a"), IsNull()));
        session.Feed(Message(Full(kPeer), text.children, "t" + std::to_string(++id)));
        EXPECT_THAT(session.TakeSent(), HasSubstr("<m/></iq>"));
        // Clearing after each row ties a missing or extra callback to that row's SCOPED_TRACE
        // label.
        testing::Mock::VerifyAndClearExpectations(&messages);
    }
}

// Duplicates are recognised by bare sender, id and text together. The clock is cumulative: the
// resend arrives at 10 s, and the last row arrives 601 s after the previous one and is delivered
// again. Every copy, delivered or not, gets its receipt so the sender stops resending.
TEST_F(CMessageHandlerTest, ATextSentAgainForALostReceiptIsDeliveredOnceAndAnsweredEachTime) {
    const struct {
        const char* what;
        std::string from;
        const char* id;
        const char* text;
        time_t after;  // seconds after the previous one
        bool delivered;
    } arrivals[] = {
        {"the first copy", Full(kPeer), "msg3", "ok", 0, true},
        {"the resend 10 s later", Full(kPeer), "msg3", "ok", 10, false},
        {"the same from another resource", kPeer + std::string("/pc"), "msg3", "ok", 0, false},
        {"another text under the id", Full(kPeer), "msg3", "ok!", 0, true},
        {"the text under another id", Full(kPeer), "msg4", "ok", 0, true},
        {"the same from someone else", Full(kStranger), "msg3", "ok", 0, true},
        {"the id again once its sender may have started over", Full(kPeer), "msg3", "ok", 601,
         true},
    };
    for (const auto& arrival : arrivals) {
        SCOPED_TRACE(arrival.what);
        clock.Advance(arrival.after);
        // The handler reports bare JIDs, so the expectation strips the resource from whichever
        // full JID the copy came from.
        const std::string from = gloox::JID(arrival.from).bare();
        EXPECT_CALL(messages, OnMessage(StrEq(from), StrEq(arrival.text), IsNull()))
            .Times(arrival.delivered ? 1 : 0);
        session.Feed(
            Message(arrival.from, std::string("<body>") + arrival.text + "</body>", arrival.id));
        EXPECT_EQ(session.TakeSent(),
                  "<iq type='result' id='" + std::string(arrival.id) + "'><m/></iq>")
            << "every copy is answered, so its sender stops sending it";
        testing::Mock::VerifyAndClearExpectations(&messages);
    }
}

// A vibrate wins over a body and is not answered. A sender under the conference domain, an empty
// body and an error-typed bounce are all neither delivered nor answered, which the empty TakeSent
// checks.
TEST_F(CMessageHandlerTest, MessagesThatAreNotThePeersText) {
    // A vibrate with a body: only the vibrate, and no receipt.
    EXPECT_CALL(messages, OnVibrate(StrEq(kPeer)));
    session.Feed(Message(Full(kPeer), "<body>text</body><v/>"));
    // A room's message, an empty body, and a bounced error carrying our own text.
    session.Feed(Message("room1@conference.mireval.test/13900000000", "<body>in room</body>"));
    session.Feed(Message(Full(kPeer), "<body></body>"));
    session.Feed(Message(Full(kPeer),
                         "<body>hello</body><error type='cancel'><service-unavailable "
                         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
                         "msg0", "error"));
    EXPECT_EQ(session.TakeSent(), "");

    // A private child the dispatcher does not know leaves the body to be delivered.
    EXPECT_CALL(messages, OnMessage(StrEq(kPeer), StrEq("with l"), IsNull()));
    // An unknown child such as <l/> does not stop the body from being delivered.
    session.Feed(Message(Full(kPeer), "<body>with l</body><l/>"));
}

// Each child maps to a signal kind from 0 to 6; only <rv> and <re> carry an h attribute, passed as
// the third argument. The empty id means no receipt is expected.
TEST_F(CMessageHandlerTest, SignalsReachTheApplicationWithTheirKind) {
    const struct {
        const char* child;
        int kind;
        const char* hash;
    } cases[] = {{"<i/>", 0, nullptr},         {"<t/>", 1, nullptr},  {"<s/>", 2, nullptr},
                 {"<rd/>", 3, nullptr},        {"<rh/>", 4, nullptr}, {"<rv h='ab12'/>", 5, "ab12"},
                 {"<re h='cd34'/>", 6, "cd34"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        if (c.hash == nullptr) {
            EXPECT_CALL(messages, OnMessageSignal(StrEq(kPeer), c.kind, IsNull()));
        } else {
            EXPECT_CALL(messages, OnMessageSignal(StrEq(kPeer), c.kind, StrEq(c.hash)));
        }
        session.Feed(Message(Full(kPeer), c.child, ""));
        testing::Mock::VerifyAndClearExpectations(&messages);
    }
    EXPECT_EQ(session.TakeSent(), "");
}

// The <r> offer arrives as one OfflineFileInfo with the bare sender and its group fields, a count
// of 1, and the Audio/Speex mime-type as kind 2. OnFileSendCancelled takes the hash before the
// sender, the reverse of OnNewFile. A body with <ui/> from the server domain becomes OnUiNotice
// with code 0.
TEST_F(CMessageHandlerTest, FileChildren) {
    EXPECT_CALL(
        messages,
        OnFileOffers(
            Pointee(AllOf(
                Field(&OfflineFileInfo::from, StrEq(kPeer)),
                Field(&OfflineFileInfo::hash, StrEq("h1")),
                Field(&OfflineFileInfo::name, StrEq("5f00.ogg")),
                Field(&OfflineFileInfo::time, StrEq("t1")), Field(&OfflineFileInfo::kind, 2),
                Field(&OfflineFileInfo::size, 4100), Field(&OfflineFileInfo::groupId, 9),
                Field(&OfflineFileInfo::groupCount, 2), Field(&OfflineFileInfo::groupIndex, 1))),
            1));
    session.Feed(Message(Full(kPeer),
                         "<r xmlns='x:o:f' name='5f00.ogg' hash='h1' time='t1' size='4100' "
                         "mime-type='Audio/Speex' group='9' count='2' index='1'/>"));
    EXPECT_CALL(messages, OnNewFile(StrEq(kPeer), StrEq("h2"), 1));
    session.Feed(Message(Full(kPeer), "<f h='h2' t='1'/>"));
    EXPECT_CALL(messages, OnFileSendCancelled(StrEq("h3"), StrEq(kPeer)));
    session.Feed(Message(Full(kPeer), "<c h='h3'/>"));
    EXPECT_CALL(messages, OnUiNotice(0, StrEq("notice")));
    session.Feed(Message("mireval.test", "<body>notice</body><ui/>"));
}

// With no question outstanding, a stranger's rtp, cl and nc elements reach no callback.
TEST_F(CMessageHandlerTest, CallElementsThatSteerACallComeOnlyFromItsPeer) {
    session.Feed(Message(Full(kStranger), "<rtp rd='1'/>"));
    session.Feed(Message(Full(kStranger), "<cl/>"));
    session.Feed(Message(Full(kStranger), "<nc/>"));

    // The still-calling answers count only from the party asked, once.
    ASSERT_EQ(session.client().AskIsCalling(Full(kPeer).c_str()), 0);
    // Even with a question outstanding, a <cl/> from someone other than the asked peer is ignored.
    session.Feed(Message(Full(kStranger), "<cl/>"));
    EXPECT_CALL(calls, OnCallRequest(StrEq(kPeer), 8000, 1, IsNull()));
    session.Feed(Message(Full(kPeer), "<cl/>"));
    // The question was already answered by <cl/>, so this <nc/> is ignored; only a fresh
    // AskIsCalling makes <nc/> report a missed call.
    session.Feed(Message(Full(kPeer), "<nc/>"));
    ASSERT_EQ(session.client().AskIsCalling(Full(kPeer).c_str()), 0);
    // OnMissedCall and OnIsCallingRequest get the user part of the JID, without domain or
    // resource.
    EXPECT_CALL(calls, OnMissedCall(StrEq("13900000000")));
    session.Feed(Message(Full(kPeer), "<nc/>"));

    EXPECT_CALL(calls, OnIsCallingRequest(StrEq("13700000000")));
    session.Feed(Message(Full(kStranger), "<ic/>"));
    // Discards whatever the <ic/> and the questions produced, so the next check sees only the
    // receipt.
    session.TakeSent();
    // A call request is answered with the receipt before it is handled.
    session.Feed(Message(Full(kStranger), "<jingle xmlns='j:r' s='8000' c='1'/>", "j5"));
    EXPECT_EQ(session.TakeSent(), "<iq type='result' id='j5'><m/></iq>");
}

// Kinds 0 to 4 go out as bare elements in a chat message with no id, so no receipt is tracked.
TEST_F(CMessageHandlerTest, SignalsGoOutAsEscapedElements) {
    CXmppClient& client = session.client();
    const char* const children[] = {"<i/>", "<t/>", "<s/>", "<rd/>", "<rh/>"};
    for (int kind = 0; kind <= 4; ++kind) {
        EXPECT_EQ(client.SendChatState(kPeer, kind, nullptr), 0);
        EXPECT_EQ(session.TakeSent(), std::string("<message type='chat' to='") + kPeer + "'>" +
                                          children[kind] + "</message>");
    }
    // The hash is attribute-escaped: h'1 becomes h&apos;1.
    EXPECT_EQ(client.SendChatState(kPeer, 5, "h'1"), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("<rv h='h&apos;1'/>"));
    EXPECT_EQ(client.SendChatState(kPeer, 6, "h2"), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("<re h='h2'/>"));

    // Nothing for an unknown kind or a file signal without its hash.
    EXPECT_EQ(client.SendChatState(kPeer, 7, "h"), 0);
    EXPECT_EQ(client.SendChatState(kPeer, -1, "h"), 0);
    EXPECT_EQ(client.SendChatState(kPeer, 5, nullptr), 0);
    EXPECT_EQ(session.TakeSent(), "");

    // An address cannot smuggle markup into the stream.
    EXPECT_EQ(client.SendVibrate("x\"/><body>forged</body><v a=\""), 0);
    EXPECT_THAT(session.TakeSent(), AllOf(StartsWith("<message type='chat' to='x&quot;/&gt;"),
                                          HasSubstr("<v/></message>"), Not(HasSubstr("<body>"))));
    EXPECT_EQ(client.SendVibrate(""), 0);
    EXPECT_EQ(session.TakeSent(), "");
}

// Text to the report account is never sent. The next resend check delivers a local OnMessage
// starting "Login times: " from that account, and a second check delivers nothing more; StrictMock
// would fail on a repeat.
TEST_F(CMessageHandlerTest, ReportCodeShowsTheCountersInsteadOfSending) {
    const std::string account = std::string(Messages::kReportAccount) + "@mireval.test";
    chat().SendChat(account.c_str(), "529");
    EXPECT_EQ(session.TakeSent(), "");
    EXPECT_CALL(messages, OnMessage(StrEq(account), StartsWith("Login times: "), IsNull()));
    chat().ResendPendingMessages();
    chat().ResendPendingMessages();  // once only
}

TEST(StatisticsFormatTest, ByteCountsChooseTheirUnit) {
    // Counters derives from the CRTP base only to set m_currentSent directly, with no session
    // involved.
    struct Counters : CStatisticsHandlerT<Counters> {
        void Set(long bytes) { m_currentSent = bytes; }
    };
    const struct {
        long bytes;
        const char* shown;
    } cases[] = {{1024, "Current send: 1024.00 B,"},
                 {1025, "Current send: 1.00 KB,"},
                 {1048576, "Current send: 1024.00 KB,"},
                 {1048577, "Current send: 1.00 MB,"}};
    for (const auto& c : cases) {
        Counters counters;
        counters.Set(c.bytes);
        EXPECT_THAT(counters.FormatStatistics(), HasSubstr(c.shown));
    }
}

}  // namespace
