// The conversation list over a real database file: which rows it shows in which order with
// their counts and times, how it follows a writer's commits, its search and its deletions.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimeZone>

#include "Classes/AppCore/ChatMessageCodes.h"
#include "Classes/AppCore/ChatRoomTable.h"
#include "Classes/AppCore/ContactsTable.h"
#include "Classes/AppCore/DBManager.h"
#include "Classes/AppCore/MessageTabel.h"
#include "Classes/AppCore/MessageWriter.h"
#include "Classes/AppCore/UserFolderPath.h"
#include "Classes/Chat/DialogueCell.h"
#include "Classes/Chat/DialogueRows.h"
#include "Classes/Chat/DialogueViewController.h"
#include "core/CXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TableView.h"
#include "tests/support/ui/Screenshot.h"

namespace {

const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);

QDateTime ago(int seconds) {
    return kNow.addSecs(-seconds);
}

// The core with no session; profile queries for new senders are answered with nothing.
class QuietClient : public CXmppClient {
  public:
    int QueryUserInfo(const char*) override { return 0; }
};

class DialogueListTest : public testing::Test {
  protected:
    void SetUp() override {
        static int stores = 0;
        userFolderPath = foundation::DocumentsFolder::pathFor(
            QString("dialogues-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores));
        db().resetDBManager();
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        foundation::Clock::setSource([] { return kNow; });
    }
    void TearDown() override {
        delete list;
        delete navigationHost;
        foundation::Clock::setSource({});
        db().resetDBManager();
        userFolderPath.clear();
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    void contact(const QString& number, const QDateTime& last, int unread,
                 const QVariantMap& extra = {}) {
        QVariantMap values{{"UserJid", number == "10000" ? number : number + "@host"},
                           {"PhoneNumber", number},
                           {"NickName", "n" + number},
                           {"RecentContacts", true},
                           {"NewMessageCount", unread},
                           {"LastMessage", "text of " + number},
                           {"LastTimeOnline", last}};
        values.insert(extra);
        db().insertNewRecodeToTable(ContactsTable::EntityName, values);
    }
    void room(const QString& name, const QDateTime& last, int unread, int roomType = 0) {
        db().insertNewRecodeToTable(ChatRoomTable::EntityName,
                                    {{"RoomJid", "room://" + name + "@rooms.host"},
                                     {"RoomName", name},
                                     {"NewMessageCount", unread},
                                     {"LastTimeOnline", last}})
            ->setValue("roomType", roomType);
    }
    void message(const QString& jid, const QString& text) {
        db().insertNewRecodeToTable(MessageTabel::EntityName,
                                    {{"UserJid", jid}, {"MessageText", text}});
    }
    void save() { ASSERT_TRUE(db().objectContext()->save(nullptr)); }
    int count(const QString& entity, const QString& predicate, const QString& value) {
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(
            entity, coredata::Predicate::format(predicate, {value}), rows, error);
        return rows ? int(rows->size()) : -1;
    }

    // The list on screen in a window of the phone's size.
    DialogueViewController& shown() {
        list = new DialogueViewController();
        navigationHost = new uikit::View(QRectF(0, 0, 320, 460));
        list->showInHost(navigationHost);
        navigationHost->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigationHost));
        return *list;
    }
    // Name, badge and time of each row drawn, top to bottom.
    QStringList drawnRows() {
        QStringList rows;
        auto* table = list->tableView();
        table->layoutIfNeeded();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto* cell = static_cast<DialogueCell*>(table->cellForRow({0, row}));
            if (!cell)
                break;
            rows << QStringList{cell->text(), cell->badgeString(), cell->dateLabel()->text()}.join(
                '|');
        }
        return rows;
    }

    DialogueViewController* list = nullptr;
    uikit::View* navigationHost = nullptr;
};

// Rooms and contacts mixed: newest first, the system account on top however old, equal
// times in store order (contacts, then rooms by type), rows without a time last; blacklisted
// contacts and contacts without a conversation are not listed.
TEST_F(DialogueListTest, OrdersRowsByLastActivityWithTheSystemAccountOnTop) {
    contact("13800000001", ago(600), 0);
    contact("10000", ago(90000), 2);
    room("lunch", ago(30), 5);
    contact("13800000002", ago(30), 1);
    contact("13800000003", {}, 0);
    contact("13800000004", ago(5), 9, {{"InBlackList", true}});
    contact("13800000005", ago(5), 9, {{"RecentContacts", false}});
    room("topic", ago(30), 0, 3);
    contact("13800000006", ago(1), 12, {{"PhoneName", "Zoë"}});
    save();

    shown();
    const QString sec = foundation::localized("SecondsAlert_Ago");
    const QString min = foundation::localized("MinutesAlert_Ago");
    EXPECT_EQ(drawnRows().join('\n').toStdString(),
              (QStringList{"n10000|2|" + ago(90000).toLocalTime().toString("MM月dd日 HH:mm"),
                           "Zoë|12|3" + foundation::localized("WithinSeconds"),
                           "n13800000002|1|30" + sec, "topic||30" + sec, "lunch|5|30" + sec,
                           "n13800000001||10" + min, "n13800000003||"})
                  .join('\n')
                  .toStdString());
    mireval::test::saveScreenshot(navigationHost, "dialogue_list_ordering");
}

TEST_F(DialogueListTest, RelativeTimesFollowTheAgeOfTheLastActivity) {
    const QString within = "3" + foundation::localized("WithinSeconds");
    const struct {
        int secondsAgo;
        QString shown;
    } cases[] = {
        {-30, within},
        {0, within},
        {2, within},
        {3, "3" + foundation::localized("SecondsAlert_Ago")},
        {60, "60" + foundation::localized("SecondsAlert_Ago")},
        {61, "1" + foundation::localized("MinutesAlert_Ago")},
        {3599, "59" + foundation::localized("MinutesAlert_Ago")},
        {3600, ago(3600).toLocalTime().toString("MM月dd日 HH:mm")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogueCell::relativeTime(ago(c.secondsAgo), kNow), c.shown) << c.secondsAgo;
    EXPECT_EQ(DialogueCell::relativeTime({}, kNow), QString());
}

// A text the message writer commits moves its sender to the top with the count, without
// anyone telling the list.
TEST_F(DialogueListTest, FollowsTheMessageWriterAfterItsCommit) {
    contact("10000", ago(90000), 0);
    contact("13800000001", ago(600), 0);
    contact("13800000002", ago(60), 1);
    save();
    shown();
    QuietClient client;
    MessageWriter writer(
        client,
        MessageWriter::Hooks{
            [] { return QString("host"); }, [](const QString& text) { return text; }, {}, {}, {}});

    writer.handlerMessage({{"UserJid", "13800000001@host"},
                           {"MessageText", "hello there"},
                           {"MessageType", ChatMessageTypeText},
                           {"MessageTime", kNow}});
    writer.handlerMessage({{"UserJid", "13900000009@host"},
                           {"MessageText", "first words"},
                           {"MessageType", ChatMessageTypeText},
                           {"MessageTime", ago(10)}});

    const QStringList rows = drawnRows();
    ASSERT_EQ(rows.size(), 4) << rows.join("; ").toStdString();
    EXPECT_TRUE(rows[1].startsWith("n13800000001|1|")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("139****0009|1|")) << rows[2].toStdString();
    EXPECT_EQ(list->rows()[1]->value("LastMessage").toString(), "hello there");
    mireval::test::saveScreenshot(navigationHost, "dialogue_list_live_update");
}

// The search matches names, numbers and room names without regard to case or accents; Return
// opens a known number's chat and hands an unknown one to the hub.
TEST_F(DialogueListTest, SearchFiltersAndStartsAChatWithATypedNumber) {
    contact("13800000001", ago(600), 0, {{"PhoneName", "Zoë Li"}});
    contact("13800000002", ago(60), 0);
    contact("13700000003", ago(60), 0, {{"RecentContacts", false}});
    room("Zoo keepers", ago(30), 0);
    save();
    auto& screen = shown();
    QStringList opened;
    screen.hooks.openContact = [&](const auto& row) {
        opened << "chat " + row->value("UserJid").toString();
    };
    screen.hooks.startChatWithNumber = [&](const QString& number) { opened << "ask " + number; };

    const struct {
        QString text;
        QStringList names;
    } searches[] = {
        {"zo", {"Zoo keepers", "Zoë Li"}},
        {"zoe", {"Zoë Li"}},
        {"ZOË", {"Zoë Li"}},
        {"00002", {"n13800000002"}},
        {"rooms.host", {"Zoo keepers"}},
        {"nobody", {}},
    };
    for (const auto& search : searches) {
        screen.searchBar()->setText(search.text);
        screen.searchBarTextDidChange(*screen.searchBar(), search.text);
        QStringList names;
        for (const auto& row : screen.shownRows())
            names << DialogueCell::displayName(row);
        EXPECT_EQ(names, search.names) << search.text.toStdString();
    }

    for (const QString number : {"13700000003", "13600000000"}) {
        screen.searchBar()->setText(number);
        screen.searchBarSearchButtonClicked(*screen.searchBar());
    }
    EXPECT_EQ(opened, (QStringList{"chat 13700000003@host", "ask 13600000000"}));
    EXPECT_EQ(screen.shownRows().size(), 3u);
}

// Deleting a friend only drops the row; another contact goes with its messages, a room is
// left and goes with its messages, and the system account stays.
TEST_F(DialogueListTest, SwipeDeletionKeepsWhatTheRowKinds) {
    contact("10000", ago(90000), 0);
    contact("13800000001", ago(10), 0, {{"IsFriends", true}});
    contact("13800000002", ago(20), 0);
    room("lunch", ago(30), 0);
    message("13800000001@host", "kept");
    message("13800000002@host", "dropped");
    db().insertNewRecodeToTable(MessageTabel::EntityName,
                                {{"RoomJid", "room://lunch@rooms.host"}, {"MessageText", "x"}});
    save();
    auto& screen = shown();
    QStringList left;
    screen.hooks.leaveRoom = [&](const QString& jid) {
        left << jid;
        return 0;
    };

    for (int index : {3, 2, 1, 0})
        screen.deleteRow(index);

    QStringList names;
    for (const auto& row : screen.rows())
        names << DialogueCell::displayName(row);
    EXPECT_EQ(names, QStringList{"n10000"});
    EXPECT_EQ(left, QStringList{"room://lunch@rooms.host"});
    EXPECT_EQ(count(MessageTabel::EntityName, "UserJid == %@", "13800000001@host"), 1);
    EXPECT_EQ(count(MessageTabel::EntityName, "UserJid == %@", "13800000002@host"), 0);
    EXPECT_EQ(count(MessageTabel::EntityName, "RoomJid == %@", "room://lunch@rooms.host"), 0);
    EXPECT_EQ(count(ContactsTable::EntityName, "UserJid == %@", "13800000001@host"), 1);
    EXPECT_EQ(count(ContactsTable::EntityName, "UserJid == %@", "13800000002@host"), 0);
    EXPECT_EQ(count(ChatRoomTable::EntityName, "RoomName == %@", "lunch"), 0);
}

}  // namespace
