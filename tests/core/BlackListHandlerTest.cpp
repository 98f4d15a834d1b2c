// The black list in the core: the privacy list "blist" through a fake session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SocialEventRecorder.h"

namespace {

using testing::HasSubstr;
using testing::Not;

class BlackListHandlerTest : public testing::Test {
  protected:
    void SetUp() override {
        CXmppClient& client = session.client();
        client.SetClock(&clock);
        client.SetRosterHandler(&events);
        session.ConnectConfigured();
    }

    void Answer(const std::string& id) { session.Feed("<iq type='result' id='" + id + "'/>"); }

    // Receives the list "blist" with the given items.
    void ReceiveList(const std::string& items) {
        ASSERT_EQ(session.client().RequestBlackList(), 0);
        const std::vector<std::string> ids = SentIqIds(session.TakeSent());
        ASSERT_EQ(ids.size(), 1U);
        session.Feed("<iq type='result' id='" + ids[0] +
                     "'><query xmlns='jabber:iq:privacy'><list name='blist'>" + items +
                     "</list></query></iq>");
    }

    FakeSession session;
    ManualClock clock;
    SocialEventRecorder events;
};

// Adding to a list the client does not yet hold sends two IQs: one storing "blist" with the single
// deny item at order 1, and one making "blist" the default list. Only the store's answer produces
// a report.
TEST_F(BlackListHandlerTest, FirstAdditionStoresTheListAndMakesItTheDefault) {
    const char* jid = "a@mireval.test";
    ASSERT_EQ(session.client().AddToBlackList(jid), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<list name='blist'><item type='jid' action='deny' "
                                "value='a@mireval.test' order='1'/></list>"));
    EXPECT_THAT(sent, HasSubstr("<default name='blist'/>"));
    const std::vector<std::string> ids = SentIqIds(sent);
    ASSERT_EQ(ids.size(), 2U);
    // The default is answered first to show that its result adds nothing to the recorder. The
    // report below comes from the store's answer alone.
    Answer(ids[1]);  // the default's answer is not reported
    EXPECT_TRUE(events.events.empty());
    Answer(ids[0]);
    EXPECT_EQ(events.events, std::vector<std::string>{"blacklist a@mireval.test"});

    // The list now exists, so a further addition only stores it again and does not ask for the
    // default.
    ASSERT_EQ(session.client().AddToBlackList("b@mireval.test"), 0);
    EXPECT_THAT(session.TakeSent(), Not(HasSubstr("<default")));
}

// Each call with a bad argument returns 3 and sends nothing. The cases are a null jid, a jid with
// an empty part before '@', a null array, an array holding a null entry, and removing a jid that
// is not listed.
TEST_F(BlackListHandlerTest, ArgumentsAndEntriesListedAlready) {
    CXmppClient& client = session.client();
    EXPECT_EQ(client.AddToBlackList(nullptr), 3);
    EXPECT_EQ(client.AddToBlackList("@mireval.test"), 3);
    EXPECT_EQ(client.AddListToBlackList(nullptr, 1), 3);
    const char* withNull[] = {"a@mireval.test", nullptr};
    EXPECT_EQ(client.AddListToBlackList(withNull, 2), 3);
    EXPECT_EQ(client.RemoveFromBlackList("a@mireval.test"), 3);
    EXPECT_EQ(session.TakeSent(), "");

    ASSERT_EQ(client.AddToBlackList("Lily@Mireval.test"), 0);
    session.TakeSent();
    EXPECT_EQ(client.AddToBlackList("lily@mireval.test"), 8);
    EXPECT_EQ(session.TakeSent(), "");
}

// The received list holds b at order 1. Adding a, b and c keeps b first and appends only the new
// jids, a at order 2 and c at order 3.
TEST_F(BlackListHandlerTest, PartlyListedAdditionStoresNewEntriesAndExpiresWithAll) {
    ReceiveList("<item type='jid' action='deny' value='b@mireval.test' order='1'/>");
    const char* jids[] = {"a@mireval.test", "b@mireval.test", "c@mireval.test"};
    ASSERT_EQ(session.client().AddListToBlackList(jids, 3), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("value='b@mireval.test' order='1'/>"
                                "<item type='jid' action='deny' value='a@mireval.test' "
                                "order='2'/><item type='jid' action='deny' "
                                "value='c@mireval.test' order='3'/>"));
    // At 30 seconds the unanswered store has not expired. One more second makes it expire, and the
    // failure names all three requested jids, including the b that was already listed.
    clock.Advance(30);
    session.client().OnTimer();
    EXPECT_FALSE(events.HasPrefix("blacklist-add-failed"));
    clock.Advance(1);
    session.client().OnTimer();
    session.client().OnTimer();
    EXPECT_EQ(events.events.back(),
              "blacklist-add-failed a@mireval.test,b@mireval.test,c@mireval.test");
    EXPECT_EQ(events.events.size(), 2U);
}

// The item with an empty value is kept in the list but is not reported, so the received list
// reports only a.
TEST_F(BlackListHandlerTest, RemovingTheLastEntryRemovesTheList) {
    ReceiveList(
        "<item type='jid' action='deny' value='a@mireval.test' order='1'/>"
        "<item type='jid' action='deny' value='' order='2'/>");
    EXPECT_EQ(events.events, std::vector<std::string>{"blacklist a@mireval.test"});
    ASSERT_EQ(session.client().RemoveFromBlackList("A@mireval.test"), 0);
    // The entry without a value stays, so the list is stored.
    std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<list name='blist'><item type='jid' action='deny' order='1'/>"));
    Answer(SentIqIds(sent)[0]);
    // "blacklist -" is the report for a stored list that has no jid left to name.
    EXPECT_EQ(events.events.back(), "blacklist -");

    // The last entry: the list stops being the default, then goes.
    events.events.clear();
    ReceiveList("<item type='jid' action='deny' value='a@mireval.test' order='1'/>");
    ASSERT_EQ(session.client().RemoveFromBlackList("a@mireval.test"), 0);
    sent = session.TakeSent();
    // Removing the last entry first declines the default with an empty default element, then
    // deletes the list with an empty list element. The comparison checks that the decline is sent
    // before the deletion.
    EXPECT_LT(sent.find("<default/>"), sent.find("<list name='blist'/>")) << sent;
    const std::vector<std::string> ids = SentIqIds(sent);
    ASSERT_EQ(ids.size(), 2U);
    Answer(ids[0]);
    Answer(ids[1]);
    EXPECT_EQ(events.events.back(), "blacklist -");
}

// Each change the server refuses, whichever of its requests is refused, is reported once and
// the list is read again: the local copy holds what the server applies.
TEST_F(BlackListHandlerTest, RefusedChangesAreReportedAndTheListReadAgain) {
    const std::string a = "<item type='jid' action='deny' value='a@mireval.test' order='1'/>";
    const std::string b = "<item type='jid' action='deny' value='b@mireval.test' order='2'/>";
    const struct {
        const char* name;
        std::string listed;          // the list before the change ("" none)
        bool add;                    // add a@ (else remove a@)
        std::vector<bool> refusals;  // per request of the change, in sending order
        std::string listAfter;       // the server's list when read again ("" none)
        std::vector<std::string> events;
        const char* resent;  // what the refusal sends besides the list request, or ""
    } cases[] = {
        {"first addition, store refused",
         "",
         true,
         {true, true},
         "",
         {"blacklist-add-failed a@mireval.test", "blacklist -"},
         ""},
        {"first addition, default refused",
         "",
         true,
         {false, true},
         a,
         {"blacklist a@mireval.test", "blacklist-add-failed a@mireval.test",
          "blacklist a@mireval.test"},
         ""},
        {"removal, store refused",
         a + b,
         false,
         {true},
         a + b,
         {"blacklist-remove-failed a@mireval.test", "blacklist a@mireval.test,b@mireval.test"},
         ""},
        {"last entry, both refused",
         a,
         false,
         {true, true},
         a,
         {"blacklist-remove-failed a@mireval.test", "blacklist a@mireval.test"},
         ""},
        {"last entry, removal refused after the decline",
         a,
         false,
         {false, true},
         a,
         {"blacklist-remove-failed a@mireval.test", "blacklist a@mireval.test"},
         "<default name='blist'/>"},
    };
    // Each case gets its own session but shares the fixture's clock and recorder. The recorder is
    // cleared after the initial list arrives, so only the change's own reports are compared.
    for (const auto& c : cases) {
        FakeSession fresh;
        fresh.client().SetClock(&clock);
        fresh.client().SetRosterHandler(&events);
        fresh.ConnectConfigured();
        if (!c.listed.empty()) {
            ASSERT_EQ(fresh.client().RequestBlackList(), 0);
            fresh.Feed("<iq type='result' id='" + SentIqIds(fresh.TakeSent())[0] +
                       "'><query xmlns='jabber:iq:privacy'><list name='blist'>" + c.listed +
                       "</list></query></iq>");
        }
        events.events.clear();
        ASSERT_EQ(c.add ? fresh.client().AddToBlackList("a@mireval.test")
                        : fresh.client().RemoveFromBlackList("a@mireval.test"),
                  0);
        const std::vector<std::string> ids = SentIqIds(fresh.TakeSent());
        ASSERT_EQ(ids.size(), c.refusals.size()) << c.name;
        // Answers go out in sending order. A refusal is an error IQ with a conflict condition, and
        // an acceptance is an empty result.
        for (size_t i = 0; i < ids.size(); ++i) {
            fresh.Feed(c.refusals[i] ? "<iq type='error' id='" + ids[i] +
                                           "'><error type='cancel'><conflict "
                                           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                                           "</error></iq>"
                                     : "<iq type='result' id='" + ids[i] + "'/>");
        }
        const std::string sent = fresh.TakeSent();
        // Every case must read "blist" again after the refusals. Only the case whose removal is
        // refused after the decline also sends a second IQ, which sets "blist" as the default
        // again.
        const std::string request = IdOfLastSentIqWith(sent, "<list name='blist'/>");
        ASSERT_FALSE(request.empty()) << c.name << ": " << sent;
        EXPECT_EQ(SentIqIds(sent).size(), std::string(c.resent).empty() ? 1U : 2U) << c.name;
        EXPECT_THAT(sent, HasSubstr(c.resent)) << c.name;
        // An item-not-found answer stands for a server holding no list, which leads to the
        // "blacklist -" report. Otherwise the listed items become the local copy and are reported.
        if (c.listAfter.empty()) {
            fresh.Feed("<iq type='error' id='" + request +
                       "'><error type='cancel'><item-not-found "
                       "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
        } else {
            fresh.Feed("<iq type='result' id='" + request +
                       "'><query xmlns='jabber:iq:privacy'><list name='blist'>" + c.listAfter +
                       "</list></query></iq>");
        }
        // Advancing the clock by 60 seconds and running the timer would report a request expiring.
        // Because the events must match exactly, no refusal is reported a second time. For
        // example, in "first addition, default refused" the accepted store reports a, the refused
        // default reports the add failure, and the re-read list reports a again.
        clock.Advance(60);
        fresh.client().OnTimer();
        EXPECT_EQ(events.events, c.events) << c.name;
    }
}

}  // namespace
