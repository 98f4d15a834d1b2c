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

TEST_F(BlackListHandlerTest, FirstAdditionStoresTheListAndMakesItTheDefault) {
    const char* jid = "a@mireval.test";
    ASSERT_EQ(session.client().AddToBlackList(jid), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<list name='blist'><item type='jid' action='deny' "
                                "value='a@mireval.test' order='1'/></list>"));
    EXPECT_THAT(sent, HasSubstr("<default name='blist'/>"));
    const std::vector<std::string> ids = SentIqIds(sent);
    ASSERT_EQ(ids.size(), 2U);
    Answer(ids[1]);  // the default's answer is not reported
    EXPECT_TRUE(events.events.empty());
    Answer(ids[0]);
    EXPECT_EQ(events.events, std::vector<std::string>{"blacklist a@mireval.test"});

    ASSERT_EQ(session.client().AddToBlackList("b@mireval.test"), 0);
    EXPECT_THAT(session.TakeSent(), Not(HasSubstr("<default")));
}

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

TEST_F(BlackListHandlerTest, PartlyListedAdditionStoresNewEntriesAndExpiresWithAll) {
    ReceiveList("<item type='jid' action='deny' value='b@mireval.test' order='1'/>");
    const char* jids[] = {"a@mireval.test", "b@mireval.test", "c@mireval.test"};
    ASSERT_EQ(session.client().AddListToBlackList(jids, 3), 0);
    const std::string sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("value='b@mireval.test' order='1'/>"
                                "<item type='jid' action='deny' value='a@mireval.test' "
                                "order='2'/><item type='jid' action='deny' "
                                "value='c@mireval.test' order='3'/>"));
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
    EXPECT_EQ(events.events.back(), "blacklist -");

    events.events.clear();
    ReceiveList("<item type='jid' action='deny' value='a@mireval.test' order='1'/>");
    ASSERT_EQ(session.client().RemoveFromBlackList("a@mireval.test"), 0);
    sent = session.TakeSent();
    EXPECT_THAT(sent, HasSubstr("<list name='blist'/>"));
    Answer(SentIqIds(sent)[0]);
    EXPECT_EQ(events.events.back(), "blacklist -");
}

TEST_F(BlackListHandlerTest, RefusedChangeIsKeptLocallyAndNotReported) {
    ASSERT_EQ(session.client().AddToBlackList("a@mireval.test"), 0);
    const std::vector<std::string> ids = SentIqIds(session.TakeSent());
    session.Feed("<iq type='error' id='" + ids[0] +
                 "'><error type='cancel'><not-allowed "
                 "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    clock.Advance(60);
    session.client().OnTimer();
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(session.client().AddToBlackList("a@mireval.test"), 8);
}

}  // namespace
