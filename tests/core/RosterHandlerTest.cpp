// Friends and presence in the core, driven through a fake session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SocialEventRecorder.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The peer address used throughout. Subscribe always sends presence from it, and the roster pushes
// spell it out literally.
constexpr const char* kPeer = "13900000000@mireval.test";

// The fixture sets one recorder as both the roster and the user-info handler, so every reported
// event lands in the single events list in arrival order.
class RosterHandlerTest : public testing::Test {
  protected:
    // The clock and handlers are set before ConnectConfigured, so timers read the manual clock
    // from the start and no callback of the connect is missed.
    void SetUp() override {
        CXmppClient& client = session.client();
        client.SetClock(&clock);
        client.SetRosterHandler(&events);
        client.SetUserinfoHandler(&events);
        session.ConnectConfigured();
    }

    // Wraps an item in a roster push of type set with no from attribute. The tests show such
    // pushes are acted on, while a push carrying another user's address is ignored.
    void Push(const std::string& item) {
        session.Feed("<iq type='set' id='push1'><query xmlns='jabber:iq:roster'>" + item +
                     "</query></iq>");
    }
    // An empty status leaves out the status element altogether, which the first case expects to
    // appear as "- -".
    void Subscribe(const std::string& status) {
        session.Feed("<presence type='subscribe' from='" + std::string(kPeer) + "'>" +
                     (status.empty() ? "" : "<status>" + status + "</status>") + "</presence>");
    }

    FakeSession session;
    ManualClock clock;
    SocialEventRecorder events;
};

// Each case pairs a request text with the expected tail of the request event. The text splits at
// the first "[|]" into two parts, a missing part shows as "-", and an empty part stays empty. For
// example, "a[|]b[|]c" splits once into "a" and "b[|]c". A text that merely contains "[+]", as "
// [+]" or "[+]x", is reported like any other.
TEST_F(RosterHandlerTest, RequestTextsSplitIntoNicknameAndMessage) {
    struct Case {
        const char* status;
        const char* event;
    } cases[] = {
        {"", "- -"},
        {"Lily", "Lily -"},
        {"Lily[|]hello", "Lily hello"},
        {"[|]hello", " hello"},
        {"Lily[|]", "Lily "},
        {"a[|]b[|]c", "a b[|]c"},
        {" [+]", " [+] -"},
        {"[+]x", "[+]x -"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the expectation sees only the one event that case produced.
        events.events.clear();
        Subscribe(c.status);
        EXPECT_EQ(events.events,
                  std::vector<std::string>{"request " + std::string(kPeer) + " " + c.event})
            << c.status;
        // Left unanswered: the request waits for the user's decision.
        EXPECT_THAT(session.TakeSent(), Not(HasSubstr("<presence")));
    }
}

// A request whose text is exactly "[+]" is accepted without being reported. The client adds the
// item, sends its own subscribe carrying "[+]", and answers with subscribed.
TEST_F(RosterHandlerTest, MarkedRequestIsAcceptedAndAnsweredWithOwnRequest) {
    Subscribe("[+]");
    EXPECT_TRUE(events.events.empty());
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<item jid='13900000000@mireval.test'"));
    EXPECT_THAT(sent, HasSubstr("type='subscribe'"));
    EXPECT_THAT(sent, HasSubstr("<status>[+]</status>"));
    EXPECT_THAT(sent, HasSubstr("type='subscribed'"));
    // Their acceptance makes the item mutual: reported once.
    Push("<item jid='13900000000@mireval.test' subscription='both' name='Lily'/>");
    // The identical second push checks that an item which is already mutual is not reported again.
    Push("<item jid='13900000000@mireval.test' subscription='both' name='Lily'/>");
    EXPECT_EQ(events.events, std::vector<std::string>{"added 13900000000@mireval.test Lily"});
}

// A peer that only approves our request (as a standard client's user does) makes the
// friendship at that moment, even after the request was reported as unanswered, whichever of
// the approval notice and the roster update the server sends first; a request of theirs that
// follows completes it without a second report.
TEST_F(RosterHandlerTest, AnApprovalOfOurRequestIsReportedWhenItArrives) {
    const std::string added = "added 13900000000@mireval.test Lily";
    const std::string update =
        "<item jid='13900000000@mireval.test' subscription='to' name='Lily'/>";
    const std::string approval = "<presence type='subscribed' from='" + std::string(kPeer) + "'/>";
    // The delay is the number of seconds waited before the approval, and noticeFirst feeds the
    // subscribed presence before the roster update. At 5 s the addition is still pending, so only
    // "added" appears. At 31 s the pending addition has already expired into "add-failed", yet the
    // late approval still yields one "added".
    const struct {
        int delay;
        bool noticeFirst;
        std::vector<std::string> events;
    } cases[] = {
        {5, false, {added}},
        {5, true, {added}},
        {31, false, {"add-failed 13900000000@mireval.test", added}},
    };
    for (const auto& c : cases) {
        events.events.clear();
        // The removal push clears any item the previous case left, so each case starts with no
        // entry for the peer.
        Push("<item jid='13900000000@mireval.test' subscription='remove'/>");
        ASSERT_EQ(session.client().AddFriend(kPeer, nullptr, 0), 0);
        // The server's echo of our pending request: subscription none with ask='subscribe'.
        Push(
            "<item jid='13900000000@mireval.test' subscription='none' ask='subscribe' "
            "name='Lily'/>");
        clock.Advance(c.delay);
        // This tick checks for expiry; only the 31 s case is past the 30 s limit here.
        session.client().OnTimer();
        if (c.noticeFirst) {
            session.Feed(approval);
            // The approval notice alone reports nothing. The friendship is reported once the 'to'
            // update arrives.
            EXPECT_TRUE(events.events.empty());
            Push(update);
        } else {
            Push(update);
            session.Feed(approval);
        }
        // Discards what the approval made the client send, so the next check sees only the answer
        // to the peer's own request.
        session.TakeSent();
        // Once we hold a subscription, the peer's own request is answered with subscribed at once
        // and is not reported as a request.
        Subscribe("");
        EXPECT_THAT(session.TakeSent(), HasSubstr("type='subscribed'"));
        Push("<item jid='13900000000@mireval.test' subscription='both' name='Lily'/>");
        // A further 60 s and a tick show that no late "add-failed" follows the friendship.
        clock.Advance(60);
        session.client().OnTimer();
        EXPECT_EQ(events.events, c.events) << c.delay << (c.noticeFirst ? " notice first" : "");
    }
}

// An approval from the peer whose item has subscription none reports nothing. Neither does one
// from an address with no item at all.
TEST_F(RosterHandlerTest, AnApprovalWithoutOurSubscriptionIsNoFriendship) {
    Push("<item jid='13900000000@mireval.test' subscription='none'/>");
    session.Feed("<presence type='subscribed' from='" + std::string(kPeer) + "'/>");
    session.Feed("<presence type='subscribed' from='13700000000@mireval.test'/>");
    EXPECT_TRUE(events.events.empty());
}

// An unsubscribe is refused with unsubscribed, and the client asks the server to remove the item.
// Only the server's removal push then produces the removed event.
TEST_F(RosterHandlerTest, AnUnsubscriptionIsRefusedAndTheItemRemoved) {
    Push("<item jid='13900000000@mireval.test' subscription='both'/>");
    session.Feed("<presence type='unsubscribe' from='" + std::string(kPeer) + "'/>");
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("type='unsubscribed'"));
    EXPECT_THAT(sent, HasSubstr("subscription='remove'"));
    Push("<item jid='13900000000@mireval.test' subscription='remove'/>");
    EXPECT_EQ(events.events, std::vector<std::string>{"removed 13900000000@mireval.test"});
}

TEST_F(RosterHandlerTest, WithoutRosterHandlerRequestsAreRefused) {
    // A separate session with no handler set on its client. There, even a "[+]" request is
    // refused, and no subscribe of its own is sent.
    FakeSession bare;
    bare.ConnectConfigured();
    bare.Feed(
        "<presence type='subscribe' from='13900000000@mireval.test'><status>[+]</status>"
        "</presence>");
    const std::string sent = bare.TakeSent();
    EXPECT_THAT(sent, HasSubstr("type='unsubscribed'"));
    EXPECT_THAT(sent, Not(HasSubstr("type='subscribe'")));
}

TEST_F(RosterHandlerTest, AddFriendModesAndTheirRequestTexts) {
    // A null address returns 3 before anything is sent.
    EXPECT_EQ(session.client().AddFriend(nullptr, nullptr, 0), 3);
    ASSERT_EQ(session.client().AddFriend(kPeer, nullptr, 0), 0);
    std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("type='subscribe'"));
    EXPECT_THAT(sent, Not(HasSubstr("<status")));  // no own vCard held: an empty text
    ASSERT_EQ(session.client().AddFriend(kPeer, nullptr, 2), 0);
    sent = session.TakeSent();
    // The closing quote keeps "type='subscribe'" from matching inside "type='subscribed'". If
    // subscribed is absent, find returns npos and the comparison fails.
    EXPECT_LT(sent.find("type='subscribed'"), sent.find("type='subscribe'"));
    // Mode 2 sends the same subscribed-then-subscribe pair, with "[+]", that the client uses to
    // accept a marked request.
    EXPECT_THAT(sent, HasSubstr("<status>[+]</status>"));
}

TEST_F(RosterHandlerTest, PushFromAnotherUserIsIgnored) {
    session.Feed(
        "<iq type='set' id='evil' from='13700000000@mireval.test/mv'>"
        "<query xmlns='jabber:iq:roster'><item jid='13700000000@mireval.test' "
        "subscription='from' ask='subscribe'/></query></iq>");
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(session.TakeSent(), "");
    // Looks in the library's roster manager itself, to show that the foreign push stored no entry.
    EXPECT_EQ(session.client().Session()->rosterManager()->getRosterItem(
                  gloox::JID("13700000000@mireval.test")),
              nullptr);
}

TEST_F(RosterHandlerTest, RosterUpdatesFollowTheSubscriptionTable) {
    // Mode 1 addition. The later pushes walk the subscription states from 'to' to 'from' with a
    // pending ask.
    ASSERT_EQ(session.client().AddFriend(kPeer, nullptr, 1), 0);
    session.TakeSent();
    // "to": we are subscribed, so we accept their side too.
    Push("<item jid='13900000000@mireval.test' subscription='to'/>");
    EXPECT_THAT(session.TakeSent(), HasSubstr("type='subscribed'"));
    // "from" with a pending request of ours: the friendship is reported.
    Push("<item jid='13900000000@mireval.test' subscription='from' ask='subscribe' name='N'/>");
    EXPECT_EQ(events.events, std::vector<std::string>{"added 13900000000@mireval.test N"});
    // Pending addition is gone: nothing expires.
    clock.Advance(60);
    session.client().OnTimer();
    EXPECT_FALSE(events.HasPrefix("add-failed"));
}

TEST_F(RosterHandlerTest, RemovalIsReportedOnlyAfterTheUnsubscribeMark) {
    // The removed event follows only the server's remove push, not RemoveFriend or the
    // ask='unsubscribe' mark.
    Push("<item jid='13900000000@mireval.test' subscription='both'/>");
    ASSERT_EQ(session.client().RemoveFriend(kPeer), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("subscription='remove'"));
    Push("<item jid='13900000000@mireval.test' subscription='none' ask='unsubscribe'/>");
    Push("<item jid='13900000000@mireval.test' subscription='remove'/>");
    EXPECT_EQ(events.events, std::vector<std::string>{"removed 13900000000@mireval.test"});

    // Without the mark the server's removal of an item we asked to remove is the answer.
    Push("<item jid='13600000000@mireval.test' subscription='both'/>");
    ASSERT_EQ(session.client().RemoveFriend("13600000000@mireval.test"), 0);
    Push("<item jid='13600000000@mireval.test' subscription='remove'/>");
    EXPECT_EQ(events.events.back(), "removed 13600000000@mireval.test");

    // A removal nobody asked for and without the mark is not reported; an unconfirmed one
    // expires after more than 30 s.
    Push("<item jid='13500000000@mireval.test' subscription='both'/>");
    Push("<item jid='13500000000@mireval.test' subscription='remove'/>");
    Push("<item jid='13700000000@mireval.test' subscription='both'/>");
    ASSERT_EQ(session.client().RemoveFriend("13700000000@mireval.test"), 0);
    // At exactly 30 s nothing expires; the limit is passed only at 31 s.
    clock.Advance(30);
    session.client().OnTimer();
    EXPECT_FALSE(events.HasPrefix("remove-failed"));
    clock.Advance(1);
    session.client().OnTimer();
    // The second tick at the same time checks that the expiry is reported once, not on every tick.
    session.client().OnTimer();
    EXPECT_EQ(events.events.back(), "remove-failed 13700000000@mireval.test");
    // Three events: the removals of the first two peers and the failure of the last. The unasked
    // removal adds none.
    EXPECT_EQ(events.events.size(), 3U);
}

TEST_F(RosterHandlerTest, UnansweredAdditionExpiresOnceAfterThirtySeconds) {
    // Mode 0 addition with no answer. The boundary and the double tick mirror the removal expiry
    // test.
    ASSERT_EQ(session.client().AddFriend(kPeer, nullptr, 0), 0);
    clock.Advance(30);
    session.client().OnTimer();
    EXPECT_TRUE(events.events.empty());
    clock.Advance(1);
    session.client().OnTimer();
    session.client().OnTimer();
    EXPECT_EQ(events.events, std::vector<std::string>{"add-failed 13900000000@mireval.test"});
}

TEST_F(RosterHandlerTest, InitialRosterKeepsOnlySubscribedItems) {
    // fill requests the roster. The request id is read back from what was sent, so the fed result
    // answers that very request.
    session.client().Session()->rosterManager()->fill();
    const std::string sent = session.TakeSent();
    std::smatch request;
    ASSERT_TRUE(std::regex_search(
        sent, request, std::regex("<iq[^>]* id='([^']+)'[^>]*><query xmlns='jabber:iq:roster'")))
        << sent;
    const std::string id = request[1];
    // Items with subscription both, to or from are kept, and the 'none' item is dropped. The rest
    // come in one roster event, listed as b, c, d in the order of the result.
    session.Feed("<iq type='result' id='" + id +
                 "'><query xmlns='jabber:iq:roster'>"
                 "<item jid='b@mireval.test' subscription='both' name='B'/>"
                 "<item jid='a@mireval.test' subscription='none'/>"
                 "<item jid='c@mireval.test' subscription='to'/>"
                 "<item jid='d@mireval.test' subscription='from' name='D'/></query></iq>");
    EXPECT_EQ(events.events,
              std::vector<std::string>{"roster b@mireval.test,c@mireval.test,d@mireval.test"});
}

// Each child set maps to an event tail of two numbers, a model and a version. t selects the second
// number (IOS 2, adr 1, sbn 3, wph 4, web 0), a missing m or v leaves its field empty, and show
// away makes the first number 2.
TEST_F(RosterHandlerTest, PresenceReportsPlatformModelAndVersion) {
    struct Case {
        const char* children;
        const char* event;
    } cases[] = {
        {"<i t='IOS' m='iPhone4,1' v='2.1'/>", "0 2 iPhone4,1 2.1"},
        {"<i t='adr' m='X'/>", "0 1 X "},
        {"<i t='sbn'/>", "0 3  "},
        {"<i t='wph'/>", "0 4  "},
        {"<i t='web' m='M' v='V'/>", "0 0 M V"},
        {"<show>away</show>", "2 0  "},
    };
    for (const Case& c : cases) {
        events.events.clear();
        // The presence comes from a full address with a resource, while the expected event names
        // the bare address.
        session.Feed("<presence from='" + std::string(kPeer) + "/mv'>" + c.children +
                     "</presence>");
        EXPECT_EQ(events.events,
                  std::vector<std::string>{"presence " + std::string(kPeer) + " " + c.event})
            << c.children;
    }
}

TEST_F(RosterHandlerTest, VCardUpdateInPresenceFetchesTheProfile) {
    // A vcard-temp update child makes the client request the peer's vCard at the bare address,
    // besides the usual presence event.
    session.Feed("<presence from='" + std::string(kPeer) +
                 "/mv'><x xmlns='vcard-temp:x:update'/></presence>");
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("to='13900000000@mireval.test'"));
    EXPECT_THAT(sent, HasSubstr("<vCard xmlns='vcard-temp' version='3.0'/>"));
    EXPECT_EQ(events.events, std::vector<std::string>{"presence " + std::string(kPeer) + " 0 0  "});
}

TEST_F(RosterHandlerTest, SetPresenceSendsTheTypeAndUnavailableEndsTheSession) {
    // 9 is refused with 3. 2 sends show away. 5 sends unavailable and ends the session, after
    // which SetPresence returns 12.
    EXPECT_EQ(session.client().SetPresence(9), 3);
    ASSERT_EQ(session.client().SetPresence(2), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("<show>away</show>"));
    ASSERT_EQ(session.client().SetPresence(5), 0);
    EXPECT_THAT(session.TakeSent(), HasSubstr("type='unavailable'"));
    EXPECT_EQ(session.client().Session(), nullptr);
    EXPECT_EQ(session.client().SetPresence(0), 12);
}

}  // namespace
