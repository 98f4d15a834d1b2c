// The rows of a chat table over a real database file: pages of 15 from the newest, date rows
// by the 180-second rule, read marks on opening, and the clean-up after deleting.
#include "Classes/Chat/ChatHistoryRows.h"

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/FixedStoreSession.h"

namespace {

const QString kPeer = QStringLiteral("13800000001@host");
const QDateTime kStart(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);

class ChatHistoryRowsTest : public ChatStoreTest {
  protected:
    mireval::test::FixedStoreSession storeSession;
    MessageWriter writer{*ixmppClient, folders, storeSession};

    // `count` texts "m0".."m<count-1>", a minute apart.
    void texts(int count, const QString& jid = kPeer) {
        for (int i = 0; i < count; ++i)
            message(jid, kStart.addSecs(60 * i), {{"MessageText", QString("m%1").arg(i)}});
    }
    // The rows as text: "D" for a date row, the message's text otherwise.
    static QStringList shown(const ChatHistoryRows& history) {
        QStringList list;
        for (const auto& row : history.rows())
            list << (row.isDate() ? QString("D") : row.message->value("MessageText").toString());
        return list;
    }
    static QStringList range(int from, int to) {
        QStringList list;
        for (int i = from; i < to; ++i)
            list << QString("m%1").arg(i);
        return list;
    }
    static QStringList messageTexts(const ChatHistoryRows& history) {
        QStringList list = shown(history);
        list.removeAll("D");
        return list;
    }
};

// Pages of 15 from the newest: 15 stored show without the more-history button, 16 show 15 and
// the button, and one tap loads the last one.
TEST_F(ChatHistoryRowsTest, PagesOfFifteenFromTheNewest) {
    struct Case {
        int stored;
        std::vector<int> shownAfterEachLoad;  // messages shown on opening, then after each tap
    };
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {15, {15}}, {16, {15, 16}}, {31, {15, 30, 31}}, {45, {15, 30, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        db().resetDBManager();
        db().cleanMessageWithPredicate({});
        texts(c.stored);
        texts(3, "other@host");  // another conversation is never shown
        ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                                StoreQueries::conversationWith(kPeer));
        history.loadLatest(kStart);
        for (size_t load = 0; load < c.shownAfterEachLoad.size(); ++load) {
            const int count = c.shownAfterEachLoad[load];
            EXPECT_EQ(messageTexts(history), range(c.stored - count, c.stored));
            EXPECT_EQ(history.hasMoreHistory(), load + 1 < c.shownAfterEachLoad.size());
            history.loadMoreHistory(kStart);
        }
        EXPECT_EQ(history.loadMoreHistory(kStart), 0);
    }
}

// Pages follow the table's order exactly where SendTimes tie across a page's edge and where
// messages have no SendTime (they come first): tapping until the button goes shows every
// message once, in the order of loading them all.
TEST_F(ChatHistoryRowsTest, PagesKeepTheOrderAcrossTiedAndMissingSendTimes) {
    struct Case {
        const char* name;
        std::vector<int> minutes;  // each message's SendTime in minutes; -1: none
    };
    const Case cases[] = {
        {"all at one time", std::vector<int>(40, 7)},
        {"ties across each page's edge", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                          2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3}},
        {"stored out of time order", {5, 3, 9, 1, 5, 5, 2, 8, 3, 3, 7, 6, 4, 4, 9, 1, 5, 2, 0}},
        {"undated among dated", {-1, 4, -1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, -1, 6, 1, 6}},
        {"undated only", std::vector<int>(31, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().resetDBManager();
        db().cleanMessageWithPredicate({});
        for (size_t i = 0; i < c.minutes.size(); ++i) {
            const QDateTime sent =
                c.minutes[i] < 0 ? QDateTime() : kStart.addSecs(60 * c.minutes[i]);
            message(kPeer, sent, {{"MessageText", QString("m%1").arg(i)}});
            message("other@host", sent);
        }
        ChatHistoryRows all(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::conversationWith(kPeer));
        all.loadAll(kStart);
        ASSERT_EQ(all.messages().size(), c.minutes.size());
        ChatHistoryRows paged(StoreQueries(DBManager::sharedDBManager()), writer,
                              StoreQueries::conversationWith(kPeer));
        paged.loadLatest(kStart);
        while (paged.hasMoreHistory()) {
            const int left = int(c.minutes.size() - paged.messages().size());
            ASSERT_EQ(paged.loadMoreHistory(kStart), std::min(15, left));
        }
        EXPECT_EQ(messageTexts(paged), messageTexts(all));
    }
}

// Deleting shown messages and receiving new ones while the table is open change nothing of
// what the next page loads: every older message comes exactly once.
TEST_F(ChatHistoryRowsTest, PagingAfterDeletingAndReceivingLoadsEachOlderMessageOnce) {
    texts(40);
    ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::conversationWith(kPeer));
    history.loadLatest(kStart);
    ASSERT_EQ(messageTexts(history), range(25, 40));
    history.deleteMessages({history.messages()[0], history.messages()[1]});
    history.appendReceived(message(kPeer, kStart.addSecs(3600), {{"MessageText", "late"}}),
                           kStart.addSecs(3600));
    history.loadMoreHistory(kStart);
    history.loadMoreHistory(kStart);
    EXPECT_FALSE(history.hasMoreHistory());
    EXPECT_EQ(messageTexts(history), range(0, 25) + range(27, 40) + QStringList{"late"});
}

// Two messages 180 s apart share a date row; 181 s apart they get one each. The first
// message is always dated.
TEST_F(ChatHistoryRowsTest, DateRowsByTheGapBetweenMessages) {
    struct Case {
        std::vector<int> offsets;  // seconds from the start of each message
        QStringList rows;
    };
    const Case cases[] = {
        {{0, 180}, {"D", "a", "b"}},
        {{0, 181}, {"D", "a", "D", "b"}},
        {{0, 100, 200, 300}, {"D", "a", "b", "c", "d"}},
        {{0, 100, 400, 500}, {"D", "a", "b", "D", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.join(",").toStdString());
        db().cleanMessageWithPredicate({});
        char text = 'a';
        for (int offset : c.offsets)
            message(kPeer, kStart.addSecs(offset), {{"MessageText", QString(text++)}});
        ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                                StoreQueries::conversationWith(kPeer));
        history.loadLatest(kStart);
        EXPECT_EQ(shown(history), c.rows);
        EXPECT_EQ(history.rows().front().date, kStart);
    }
}

// Own messages are dated against the last date row; the reference after opening is the oldest
// shown message, so the first send after opening an old conversation is dated.
TEST_F(ChatHistoryRowsTest, SendingAddsADateRowEveryThreeMinutesFromTheLastOne) {
    message(kPeer, kStart.addSecs(-1000), {{"MessageText", "old"}});
    message(kPeer, kStart.addSecs(-5), {{"MessageText", "recent"}});
    ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::conversationWith(kPeer));
    history.loadLatest(kStart);
    ASSERT_EQ(shown(history), (QStringList{"D", "old", "D", "recent"}));
    EXPECT_EQ(history.lastTime(), kStart.addSecs(-1000));
    struct Step {
        int at;
        bool dated;
    };
    for (const Step& step : {Step{0, true}, Step{180, false}, Step{181, true}, Step{300, false}}) {
        SCOPED_TRACE(step.at);
        const QDateTime now = kStart.addSecs(step.at);
        EXPECT_EQ(history.addDateRowForSending(now), step.dated);
        history.appendMessage(message(kPeer, now, {{"MessageFrom", true}}));
    }
    ChatHistoryRows empty(StoreQueries(DBManager::sharedDBManager()), writer,
                          StoreQueries::conversationWith("nobody@host"));
    empty.loadLatest(kStart);
    EXPECT_TRUE(empty.addDateRowForSending(kStart));
}

// A message arriving while the table is shown gets a date row when its SendTime is more than
// 180 s after the last date row; the first one of an empty table too, so a new conversation
// does not start undated.
TEST_F(ChatHistoryRowsTest, ReceivedMessagesAreDatedByTheirSendTime) {
    ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::conversationWith(kPeer));
    history.loadLatest(kStart);
    history.appendReceived(message(kPeer, kStart, {{"MessageText", "a"}}), kStart);
    history.appendReceived(message(kPeer, kStart.addSecs(180), {{"MessageText", "b"}}), kStart);
    history.appendReceived(message(kPeer, kStart.addSecs(181), {{"MessageText", "c"}}), kStart);
    history.appendReceived(message(kPeer, kStart.addSecs(400), {{"MessageText", "d"}}), kStart);
    EXPECT_EQ(shown(history), (QStringList{"D", "a", "b", "D", "c", "D", "d"}));
    EXPECT_EQ(history.rows()[3].date, kStart.addSecs(181));
    EXPECT_EQ(history.lastTime(), kStart.addSecs(400));
}

// Opening shows an incoming text as read and stores that; an unplayed voice clip stays unread,
// and own messages keep their status.
TEST_F(ChatHistoryRowsTest, OpeningMarksIncomingMessagesReadExceptUnplayedClips) {
    message(kPeer, kStart, {{"MessageStatus", 5}, {"MessageText", "text"}});
    message(kPeer, kStart, {{"MessageStatus", 5}, {"MessageType", 2}, {"MessageText", "clip"}});
    message(kPeer, kStart, {{"MessageStatus", 5}, {"MessageType", 1}, {"MessageText", "pic"}});
    message(kPeer, kStart, {{"MessageStatus", 0}, {"MessageFrom", true}, {"MessageText", "own"}});
    {
        ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                                StoreQueries::conversationWith(kPeer));
        history.loadLatest(kStart);
    }
    db().resetDBManager();
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(MessageTabel::EntityName, {}, rows, error);
    ASSERT_TRUE(rows && rows->size() == 4);
    QMap<QString, qint64> status;
    for (const auto& row : *rows)
        status[row->value("MessageText").toString()] = row->value("MessageStatus").toLongLong();
    EXPECT_EQ(status, (QMap<QString, qint64>{{"text", 3}, {"clip", 5}, {"pic", 3}, {"own", 0}}));
}

// Deleting removes the messages from the store, a date row left with no message after it
// (between two dates or at the end) goes too, and the next send is dated against the last
// date still shown.
TEST_F(ChatHistoryRowsTest, DeletingRemovesDateRowsLeftWithoutMessages) {
    for (int offset : {0, 10, 400, 410, 800})
        message(kPeer, kStart.addSecs(offset), {{"MessageText", QString("m%1").arg(offset)}});
    ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::conversationWith(kPeer));
    history.loadLatest(kStart);
    ASSERT_EQ(shown(history), (QStringList{"D", "m0", "m10", "D", "m400", "m410", "D", "m800"}));
    const auto messages = history.messages();
    EXPECT_TRUE(history.deleteMessages({messages[2], messages[3]}));
    EXPECT_EQ(shown(history), (QStringList{"D", "m0", "m10", "D", "m800"}));
    EXPECT_TRUE(history.deleteMessages({messages[4]}));
    EXPECT_EQ(shown(history), (QStringList{"D", "m0", "m10"}));
    EXPECT_FALSE(history.addDateRowForSending(kStart.addSecs(180)));

    ChatHistoryRows reopened(StoreQueries(DBManager::sharedDBManager()), writer,
                             StoreQueries::conversationWith(kPeer));
    reopened.loadLatest(kStart);
    EXPECT_EQ(shown(reopened), (QStringList{"D", "m0", "m10"}));
    EXPECT_TRUE(reopened.deleteAll());
    EXPECT_TRUE(reopened.isEmpty());
    ChatHistoryRows cleared(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::conversationWith(kPeer));
    cleared.loadLatest(kStart);
    EXPECT_TRUE(cleared.isEmpty());
}

}  // namespace

// A room's history comes newest first, a message at a time: each goes on top, and the rows are
// dated again so each date row heads the message it dates (never sits below it), by the same
// 180-second rule; a page shown twice is shown once, and live messages after it keep their date.
TEST_F(ChatHistoryRowsTest, OlderRoomMessagesGoOnTopWithTheirDateRowsAboveThem) {
    ChatHistoryRows history(StoreQueries(DBManager::sharedDBManager()), writer,
                            StoreQueries::roomConversation(QStringLiteral("rm1")));
    const QString room = QStringLiteral("rm1");
    auto roomText = [&](int seconds, const char* text) {
        return message(QStringLiteral("13800000002"), kStart.addSecs(seconds),
                       {{"MessageText", text}, {"RoomJid", room}, {"FromChatRoom", true}});
    };
    history.appendReceived(roomText(2000, "live"), kStart);
    const auto newest = roomText(1000, "e");
    for (const auto& older :
         {newest, roomText(900, "d"), roomText(700, "c"), roomText(500, "b"), roomText(499, "a")})
        history.prependOlder(older, kStart);
    history.prependOlder(newest, kStart);  // the same page again
    EXPECT_EQ(shown(history), (QStringList{"D", "a", "b", "D", "c", "D", "d", "e", "D", "live"}));
    EXPECT_EQ(history.rows()[3].date, kStart.addSecs(700));
    // A live message right after the last one gets no new date row.
    history.appendReceived(roomText(2100, "next"), kStart);
    EXPECT_EQ(shown(history).mid(8), (QStringList{"D", "live", "next"}));
}
