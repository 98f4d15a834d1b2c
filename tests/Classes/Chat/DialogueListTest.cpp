// The conversation list over a real database file: which rows it shows in which order with
// their counts and times, how the update operations and a writer's commits change it, its
// search, its deletions behind their confirmation, and how a row draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ConversationListWriter.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Chat/DialogueRows.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Navigation/FirstFrameWait.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "core/CXmppClient.h"
#include "tests/support/FixedStoreSession.h"
#include "tests/support/ScreenLinks.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TableView.h"
#include "tests/support/ui/Screenshot.h"

namespace {

const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
const QString kStockNumber = QStringLiteral("15000000000");
const QString kStockName = QStringLiteral("股票推送");

QDateTime ago(int seconds) {
    return kNow.addSecs(-seconds);
}

// The core with no session; profile queries for new senders are answered with nothing.
class QuietClient : public CXmppClient {
  public:
    int QueryUserInfo(const char*) override { return 0; }
};

// The alert on screen, if any.
uikit::AlertView* shownAlert() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* alert : top->findChildren<uikit::AlertView*>())
            if (alert->isShowing())
                return alert;
    return nullptr;
}

using mireval::test::contrastRatio;

// Holds what the list puts off until the first frame, for the test to run when it chooses.
class FirstFrameHeld : public FirstFrameWait {
  public:
    void afterFirstFrame(std::function<void()> action) override {
        actions.push_back(std::move(action));
    }
    std::vector<std::function<void()>> actions;
};

// The client as the list uses it: the rooms it leaves, and the name a topic room's join gives.
class RoomsClient : public CXmppClient {
  public:
    QStringList left;
    QStringList joined;
    QString joinedName;
    int JoinRegionRoom(const char*, const char* city, char* buffer, int length) override {
        joined << QString::fromUtf8(city);
        const QByteArray name = joinedName.toUtf8();
        qstrncpy(buffer, name.constData(), size_t(length));
        return 0;
    }
    int LeaveRoom(const char* room) override {
        left << QString::fromUtf8(room);
        return 0;
    }
};

class DialogueListTest : public testing::Test {
  protected:
    // Hands the contact rows the writers post to `list`, as the window does, until the returned
    // handle goes.
    static std::shared_ptr<void> handConversationsTo(DialogueViewController& list) {
        auto& center = foundation::NotificationCenter::defaultCenter();
        const quint64 token = center.addObserver(
            ConversationStoredNotification, nullptr, [&list](const foundation::Notification& note) {
                list.updateTableWithMessage(
                    note.userInfo.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>());
            });
        return {nullptr, [token](void*) {
                    foundation::NotificationCenter::defaultCenter().removeObserver(token);
                }};
    }
    void SetUp() override {
        static int stores = 0;
        folders.setPath(foundation::DocumentsFolder::pathFor(
            QString("dialogues-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        db().setStoreFolder(folders.path());
        db().resetDBManager();
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        foundation::Clock::setSource([] { return kNow; });
        HandPhoneNumber::setStockNewsNumber(kStockNumber);
        links.server = "host";
    }
    void TearDown() override {
        delete list;
        delete navigationHost;
        HandPhoneNumber::setStockNewsNumber({});
        foundation::Clock::setSource({});
        db().resetDBManager();
        db().setStoreFolder({});
        folders.clear();
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    AccountFolders folders;
    ConversationOnScreen onScreen;

    coredata::ManagedObjectPtr contact(const QString& number, const QDateTime& last, int unread,
                                       const QVariantMap& extra = {}) {
        QVariantMap values{{"UserJid", number == "10000" ? number : number + "@host"},
                           {"PhoneNumber", number},
                           {"NickName", "n" + number},
                           {"RecentContacts", true},
                           {"NewMessageCount", unread},
                           {"LastMessage", "text of " + number},
                           {"LastTimeOnline", last}};
        values.insert(extra);
        return db().insertNewRecodeToTable(ContactsTable::EntityName, values);
    }
    coredata::ManagedObjectPtr room(const QString& name, const QDateTime& last, int unread,
                                    int roomType = 0) {
        auto row = db().insertNewRecodeToTable(ChatRoomTable::EntityName,
                                               {{"RoomJid", "room://" + name + "@rooms.host"},
                                                {"RoomName", name},
                                                {"NewMessageCount", unread},
                                                {"LastTimeOnline", last}});
        row->setValue("roomType", roomType);
        return row;
    }
    void message(const QString& jid, const QString& text) {
        db().insertNewRecodeToTable(MessageTabel::EntityName,
                                    {{"UserJid", jid}, {"MessageText", text}});
    }
    void save() { ASSERT_TRUE(db().objectContext()->save(nullptr)); }
    // A contact's chat, or the system account's dialogue, opened: "chat <address>" in `opened`.
    void recordContactsOpened(QStringList& opened) {
        links.onOpenChat = [&](uikit::NavigationController*, const QString& jid,
                               const QString&) -> SingleChatViewController* {
            opened << "chat " + jid;
            return nullptr;
        };
        links.onOpenSystemDialogue = [&](uikit::NavigationController*,
                                         const coredata::ConstObjectPtr& row) {
            opened << "chat " + row->value("UserJid").toString();
        };
    }
    int count(const QString& entity, const QString& predicate, const QString& value) {
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(
            entity, coredata::Predicate::format(predicate, {value}), rows, error);
        return rows ? int(rows->size()) : -1;
    }

    // The list on screen in a window of the phone's size, on a service named "host";
    // `prepare` sees it before its view loads.
    // `made` (when given) is the list to show, made on the fixture's parts.
    DialogueViewController& shown(const std::function<void(DialogueViewController&)>& prepare = {},
                                  DialogueViewController* made = nullptr) {
        list = made != nullptr ? made
                               : new DialogueViewController(DBManager::sharedDBManager(),
                                                            conversations, client, links, links);
        if (prepare)
            prepare(*list);
        navigationHost = new uikit::View(QRectF(0, 0, 320, 460));
        list->showInHost(navigationHost);
        navigationHost->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(navigationHost));
        return *list;
    }
    // Runs the event loop until the list has drawn its changed rows (on the next turn, at most
    // once a frame).
    void waitForRedraw() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !list->redrawPending(); }));
    }
    // Name, badge and time of each row drawn, top to bottom, once the list has drawn its changes.
    QStringList drawnRows() {
        waitForRedraw();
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
    // The names of the list's rows (drawn or not), top to bottom.
    QStringList names() {
        QStringList shownNames;
        for (const auto& row : list->rows())
            shownNames << DialogueCell::displayName(row);
        return shownNames;
    }

    // The names of the rows the list holds now (read no further), top to bottom.
    QStringList namesHeld() {
        QStringList held;
        for (const auto& row : list->shownRows())
            held << DialogueCell::displayName(row);
        return held;
    }
    void closeList() {
        delete list;
        delete navigationHost;
        list = nullptr;
        navigationHost = nullptr;
    }

    ConversationListWriter conversations{DBManager::sharedDBManager()};
    RoomsClient client;
    mireval::test::ScreenLinks links;
    DialogueViewController* list = nullptr;
    uikit::View* navigationHost = nullptr;
};

// The first fill: contacts in store order with the system account where it was stored and the
// stock-news account's row made at load, then the rooms by type, highest first; blacklisted
// contacts and contacts without a conversation are not listed. The rows on screen (the last is
// below the fold) show their counts and times.
TEST_F(DialogueListTest, ListsContactsInStoreOrderThenRoomsByType) {
    contact("13800000001", ago(600), 0);
    contact("10000", ago(90000), 2);
    room("lunch", ago(30), 5);
    contact("13800000002", ago(30), 1);
    contact("13800000003", {}, 0);
    contact("13800000004", ago(5), 9, {{"InBlackList", true}});
    contact("13800000005", ago(5), 9, {{"RecentContacts", false}});
    room("topic", ago(30), 0, 3);
    contact("13800000006", ago(1), 12, {{"PhoneName", "Zoë"}});
    room("dinner", ago(20), 1);
    save();

    shown();
    // Rooms of one kind keep the order they were stored in.
    EXPECT_EQ(names(), (QStringList{"n13800000001", "n10000", "n13800000002", "n13800000003", "Zoë",
                                    kStockName, "topic", "lunch", "dinner"}));
    const QString sec = foundation::localized("SecondsAlert_Ago");
    const QString min = foundation::localized("MinutesAlert_Ago");
    EXPECT_EQ(drawnRows().join('\n').toStdString(),
              (QStringList{"n13800000001||10" + min,
                           "n10000|2|" + ago(90000).toLocalTime().toString("MM月dd日 HH:mm"),
                           "n13800000002|1|30" + sec, "n13800000003||",
                           "Zoë|12|3" + foundation::localized("WithinSeconds"), kStockName + "||",
                           "topic||30" + sec})
                  .join('\n')
                  .toStdString());
    EXPECT_TRUE(mireval::test::screenshotShows(navigationHost, "dialogue_list_ordering",
                                               {list->tableView()->cellForRow({0, 0})}));
}

// The stock-news account's row is made once, or an existing one is made a listed friend.
// A long list paints its first frame from its first rows and reads the rest once the frame is up,
// or as soon as anything but drawing needs the rows: whichever comes first, the list then holds
// and draws what it would have read at once, in place.
TEST_F(DialogueListTest, ALongListReadsTheRowsPastItsFirstScreenfulsAfterTheFirstFrame) {
    for (int i = 0; i < 60; ++i)
        contact(QString::number(13800001000LL + i), ago(60 + i), i % 3,
                i == 2 ? QVariantMap{{"InBlackList", true}} : QVariantMap{});
    room("lunch", ago(30), 1);
    save();
    shown();
    const QStringList whole = names();
    ASSERT_EQ(whole.size(), 61);  // 59 contacts, the stock-news account's row and the room
    closeList();

    const struct {
        const char* road;
        std::function<void(const std::function<void()>& firstFrameUp)> take;
    } cases[] = {
        {"the first frame", [](const auto& firstFrameUp) { firstFrameUp(); }},
        {"the rows asked for", [&](const auto&) { list->rows(); }},
        {"an update of a row not read yet",
         [&](const auto&) {
             std::optional<coredata::ObjectList> rows;
             std::optional<DBManager::Error> error;
             db().findObjectsInEntityWithPredicate(
                 ContactsTable::EntityName,
                 coredata::Predicate::format("PhoneNumber == %@", {"13800001050"}), rows, error);
             ASSERT_TRUE(rows && rows->size() == 1);
             list->updateTableWithMessage(rows->front());
         }},
        {"a search",
         [&](const auto&) {
             list->searchBar()->setText("1380000105");
             list->searchBarTextDidChange(*list->searchBar(), "1380000105");
         }},
        {"a save",
         [&](const auto&) {
             message("13800001001@host", "saved");
             save();
         }},
    };
    for (const auto& c : cases) {
        FirstFrameHeld firstFrame;
        const std::vector<std::function<void()>>& afterFirstFrame = firstFrame.actions;
        shown([&](DialogueViewController& l) { l.setFirstFrameWait(&firstFrame); });
        ASSERT_EQ(afterFirstFrame.size(), 1u) << c.road;
        const QStringList first = namesHeld();
        const auto text = [](const QStringList& names) { return names.join(", ").toStdString(); };
        EXPECT_GE(first.size(), 16) << c.road;
        EXPECT_LT(first.size(), 40) << c.road;
        EXPECT_EQ(text(first), text(whole.mid(0, first.size()))) << c.road;
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), first.size()) << c.road;

        c.take(afterFirstFrame.front());
        list->searchBar()->setText({});
        list->searchBarTextDidChange(*list->searchBar(), {});
        waitForRedraw();
        EXPECT_EQ(text(namesHeld()), text(whole)) << c.road;
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), whole.size()) << c.road;
        afterFirstFrame.front()();
        EXPECT_EQ(text(namesHeld()), text(whole)) << c.road;
        closeList();
    }
}

// Only a list longer than its first screenfuls is read in two parts, and only when the first
// contacts read are listed (not blacklisted) enough to fill them.
TEST_F(DialogueListTest, OnlyAListLongerThanItsFirstScreenfulsIsReadInTwoParts) {
    const struct {
        const char* what;
        int contacts;
        int blacklistedFirst;
        bool inTwoParts;
    } cases[] = {
        {"a short list", 20, 0, false},
        {"just past two screenfuls of contacts", 32, 0, true},
        {"a long list", 200, 0, true},
        {"a long list whose first contacts are mostly blacklisted", 200, 20, false},
    };
    int store = 0;
    for (const auto& c : cases) {
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("dialogues-parts-%1").arg(++store)));
        db().resetDBManager();
        for (int i = 0; i < c.contacts; ++i)
            contact(QString::number(13800002000LL + i), ago(60), 0,
                    i < c.blacklistedFirst ? QVariantMap{{"InBlackList", true}} : QVariantMap{});
        save();
        const std::optional<coredata::ConstObjectList> first =
            DialogueRows::loadFirst(StoreQueries(db()), 16);
        EXPECT_EQ(first.has_value(), c.inTwoParts) << c.what;
        if (first) {
            const coredata::ConstObjectList whole = DialogueRows::load(StoreQueries(db()));
            ASSERT_LE(first->size(), whole.size()) << c.what;
            EXPECT_TRUE(std::equal(first->begin(), first->end(), whole.begin())) << c.what;
        }
    }
}

TEST_F(DialogueListTest, KeepsTheStockNewsAccountsRow) {
    contact(kStockNumber, {}, 0, {{"RecentContacts", false}, {"NickName", "old"}});
    save();
    shown();
    EXPECT_EQ(names(), QStringList{kStockName});
    EXPECT_EQ(count(ContactsTable::EntityName, "PhoneNumber == %@", kStockNumber), 1);
    const auto row = list->rows().front();
    EXPECT_TRUE(row->value("IsFriends").toBool());
    EXPECT_EQ(row->value("OnlineStatus").toInt(), 3);
    EXPECT_EQ(row->value("UserJid").toString(), kStockNumber + "@host");
}

// Where a row goes: a new conversation below the system account when that leads, else on top;
// a known contact's row stays where it is; a topic room goes before the first topic room.
TEST_F(DialogueListTest, InsertionKeepsTheSystemAccountOnTopAndKnownRowsInPlace) {
    const auto system = contact("10000", {}, 0);
    const auto a = contact("13800000001", {}, 0);
    const auto b = contact("13800000002", {}, 0);
    const auto bAgain = contact("13800000002", ago(5), 3, {{"NickName", "b again"}});
    const auto privateRoom = room("private", {}, 0);
    const auto topic3 = room("topic3", {}, 0, 3);
    const auto topic1 = room("topic1", {}, 0, 1);
    const auto newTopic = room("new topic", {}, 0, 2);
    save();
    enum Operation { Add, Update, Topic };
    const struct {
        const char* name;
        coredata::ObjectList start;
        Operation operation;
        coredata::ManagedObjectPtr row;
        coredata::ObjectList expected;
    } cases[] = {
        {"empty list", {}, Add, a, {a}},
        {"system account alone", {system}, Add, a, {system, a}},
        {"system account leads", {system, b}, Add, a, {system, a, b}},
        {"a room leads", {privateRoom}, Add, a, {a, privateRoom}},
        {"another contact leads", {b, system}, Add, a, {a, b, system}},
        {"already listed", {system, b, a}, Add, a, {system, b, a}},
        {"known contact in place", {system, b, a}, Update, bAgain, {system, bAgain, a}},
        {"unknown contact", {system, b}, Update, a, {system, a, b}},
        {"before the first topic room",
         {system, privateRoom, topic3, topic1},
         Topic,
         newTopic,
         {system, privateRoom, newTopic, topic3, topic1}},
        {"no topic room yet",
         {system, privateRoom},
         Topic,
         newTopic,
         {system, newTopic, privateRoom}},
    };
    for (const auto& c : cases) {
        coredata::ConstObjectList rows = readOnly(c.start);
        if (c.operation == Add)
            DialogueRows::addToRecent(rows, c.row);
        else if (c.operation == Update)
            DialogueRows::replaceOrAddContact(rows, c.row);
        else
            DialogueRows::insertTopicRoom(rows, c.row);
        EXPECT_EQ(rows, readOnly(c.expected)) << c.name;
    }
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

// The message writer's commits reach the list as the hub hands them on: a known sender's row
// keeps its place with its new count, a new sender goes below the system account. A room
// stored by a writer that does not tell the list joins it at its save, and a chat screen hands
// over a conversation it started.
TEST_F(DialogueListTest, FollowsTheWritersAndTheChatScreens) {
    contact("10000", ago(90000), 0);
    contact("13800000001", ago(600), 0);
    contact("13800000002", ago(60), 1);
    const auto started = contact("13800000007", {}, 0, {{"RecentContacts", false}});
    save();
    auto& screen = shown();
    QuietClient client;
    mireval::test::FixedStoreSession storeSession({}, "host");
    MessageWriter writer(client, folders, storeSession);
    const auto listening = handConversationsTo(screen);

    writer.handlerMessage({{"UserJid", "13800000001@host"},
                           {"MessageText", "hello there"},
                           {"MessageType", ChatMessageTypeText},
                           {"MessageTime", kNow}});
    writer.handlerMessage({{"UserJid", "13900000009@host"},
                           {"MessageText", "first words"},
                           {"MessageType", ChatMessageTypeText},
                           {"MessageTime", ago(10)}});
    const QStringList rows = drawnRows();
    ASSERT_EQ(rows.size(), 5) << rows.join("; ").toStdString();
    EXPECT_TRUE(rows[0].startsWith("n10000||")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("139****0009|1|")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("n13800000001|1|")) << rows[2].toStdString();
    EXPECT_EQ(list->rows()[2]->value("LastMessage").toString(), "hello there");
    EXPECT_TRUE(mireval::test::screenshotShows(navigationHost, "dialogue_list_live_update",
                                               {list->tableView()->cellForRow({0, 2})}));

    room("invited", kNow, 0);
    save();
    started->setValue("RecentContacts", true);
    save();
    screen.addObjectToRecentContacts(started);
    EXPECT_EQ(names(), (QStringList{"n10000", "n13800000007", "invited", "139****0009",
                                    "n13800000001", "n13800000002", kStockName}));
    screen.reload();
    EXPECT_TRUE(drawnRows()[1].startsWith("n13800000007||")) << drawnRows()[1].toStdString();

    screen.removeRecentContact(started);
    EXPECT_FALSE(names().contains("n13800000007"));
}

// Texts arriving in bursts, each burst written as one batch: once each burst's events are
// handled, the screen shows the list as a complete repaint draws it, with each row's new text,
// count and time, and nothing of what the rows showed before.
TEST_F(DialogueListTest, EachBurstOfTextsIsOnScreenAsAFullRepaintDrawsIt) {
    for (int index = 0; index < 12; ++index)
        contact(QString("138000000%1").arg(index, 2, 10, QChar('0')), ago(600 + index * 60),
                index % 3);
    save();
    shown();
    ASSERT_TRUE(mireval::test::screenShowsFullRepaint(navigationHost, "dialogue-burst-first"));
    QuietClient client;
    mireval::test::FixedStoreSession storeSession({}, "host");
    MessageWriter writer(client, folders, storeSession);
    const auto listening = handConversationsTo(*list);
    const QList<QList<int>> bursts = {{3}, {5, 7, 5}, {11, 0, 3, 9}, {3}};
    int sent = 0;
    QMap<int, int> lastText;
    for (const QList<int>& burst : bursts) {
        {
            MessageWriter::Batch batch(writer);
            for (int index : burst) {
                lastText[index] = ++sent;
                writer.handlerMessage(
                    {{"UserJid", QString("138000000%1@host").arg(index, 2, 10, QChar('0'))},
                     {"MessageText", QString("burst text %1").arg(sent)},
                     {"MessageType", ChatMessageTypeText},
                     {"MessageTime", ago(100 - sent)}});
            }
        }
        SCOPED_TRACE(sent);
        EXPECT_TRUE(mireval::test::screenShowsFullRepaint(navigationHost,
                                                          QString("dialogue-burst-%1").arg(sent)));
        for (const auto& row : list->rows()) {
            const QString number = row->value("PhoneNumber").toString();
            const int index = number.right(2).toInt();
            if (number.startsWith("138000000") && lastText.contains(index))
                EXPECT_EQ(row->value("LastMessage").toString(),
                          QString("burst text %1").arg(lastText[index]))
                    << index;
        }
    }
}

// A list that counts how often its table asks for its top row: once each time it is drawn.
class DrawCountingList : public DialogueViewController {
  public:
    using DialogueViewController::DialogueViewController;
    int draws = 0;
    uikit::TableViewCell* cellForRow(uikit::TableView& table,
                                     const uikit::IndexPath& indexPath) override {
        draws += indexPath.row == 0 ? 1 : 0;
        return DialogueViewController::cellForRow(table, indexPath);
    }
};

// A backlog read in short turns of the event loop, a commit in each: the list shows every commit's
// rows, yet is drawn at most once a frame (16 ms), not once a turn; its last state is drawn.
TEST_F(DialogueListTest, ABacklogReadInShortTurnsIsDrawnAtMostOnceAFrame) {
    for (int index = 0; index < 4; ++index)
        contact(QString("1380000000%1").arg(index), ago(600 + index * 60), 0);
    save();
    auto* counting =
        new DrawCountingList(DBManager::sharedDBManager(), conversations, client, links, links);
    shown({}, counting);
    waitForRedraw();
    QuietClient client;
    mireval::test::FixedStoreSession storeSession({}, "host");
    MessageWriter writer(client, folders, storeSession);
    const auto listening = handConversationsTo(*list);
    constexpr int kTurns = 120;
    const int drawsBefore = counting->draws;
    QElapsedTimer reading;
    reading.start();
    for (int turn = 0; turn < kTurns; ++turn) {
        writer.handlerMessage({{"UserJid", QString("1380000000%1@host").arg(turn % 4)},
                               {"MessageText", QString("backlog text %1").arg(turn)},
                               {"MessageType", ChatMessageTypeText},
                               {"MessageTime", ago(100 - turn % 100)}});
        QCoreApplication::processEvents();
    }
    const qint64 frames = reading.elapsed() / 16;
    const int draws = counting->draws - drawsBefore;
    EXPECT_LE(draws, frames + 2) << kTurns << " turns in " << reading.elapsed() << " ms";
    EXPECT_GE(draws, 1);
    for (const QString& row : drawnRows())
        if (row.startsWith("n1380000000"))
            EXPECT_EQ(row.section('|', 1, 1), QString::number(kTurns / 4)) << row.toStdString();
}

// The search matches names, numbers and room names without regard to case or accents and says
// when nothing matches. Its button, titled for chatting, opens a known number's chat, hands an
// unknown one to the hub, and refuses a malformed or the own number with an alert while the
// search stays.
TEST_F(DialogueListTest, SearchFiltersAndItsButtonStartsAChatWithATypedNumber) {
    contact("13800000001", ago(600), 0, {{"PhoneName", "Zoë Li"}});
    contact("13800000002", ago(60), 0);
    contact("13700000003", ago(60), 0, {{"RecentContacts", false}});
    room("Zoo keepers", ago(30), 0);
    save();
    auto& screen = shown();
    QStringList opened;
    recordContactsOpened(opened);
    links.onQueryUserIsRegist = [&](const QString& number, int) { opened << "ask " + number; };
    links.self = "13900000000";
    auto& bar = *screen.searchBar();

    const struct {
        QString text;
        QStringList names;
    } searches[] = {
        {"zo", {"Zoë Li", "Zoo keepers"}},
        {"zoe", {"Zoë Li"}},
        {"ZOË", {"Zoë Li"}},
        {"00002", {"n13800000002"}},
        {"rooms.host", {"Zoo keepers"}},
        {"nobody", {}},
    };
    for (const auto& search : searches) {
        bar.setText(search.text);
        screen.searchBarTextDidChange(bar, search.text);
        QStringList names;
        for (const auto& row : screen.shownRows())
            names << DialogueCell::displayName(row);
        EXPECT_EQ(names, search.names) << search.text.toStdString();
        EXPECT_EQ(screen.noResultLabel()->isVisible(), search.names.isEmpty())
            << search.text.toStdString();
    }
    EXPECT_EQ(screen.noResultLabel()->text(), foundation::localized("SearchNoResult"));
    waitForRedraw();
    EXPECT_TRUE(screen.tableView()->visibleCells().isEmpty()) << "no row under the notice";
    EXPECT_TRUE(mireval::test::screenshotShows(navigationHost, "dialogue_list_no_result",
                                               {screen.noResultLabel(), screen.searchBar()}));

    ASSERT_TRUE(bar.becomeFirstResponder());
    screen.searchBarTextDidBeginEditing(bar);
    EXPECT_TRUE(bar.showsCancelButton());
    EXPECT_EQ(bar.cancelButton()->text(), foundation::localized("SearchBarTitle_Chat"));
    const struct {
        QString typed;
        QString alert;  // the alert's message, when one is shown
        QStringList opened;
    } presses[] = {
        {"12345", foundation::localized("AlertMsg_ErrorPhoneNumber"), {}},
        {"13900000000", "和自己聊天就不需要通过我们了吧!", {}},
        {"13700000003", {}, {"chat 13700000003@host"}},
        {"13600000000", {}, {"ask 13600000000"}},
        {"", {}, {}},
    };
    for (const auto& press : presses) {
        opened.clear();
        bar.setText(press.typed);
        screen.searchBarTextDidChange(bar, press.typed);
        screen.searchBarCancelButtonClicked(bar);
        uikit::AlertView* alert = shownAlert();
        EXPECT_EQ(alert ? alert->message() : QString(), press.alert) << press.typed.toStdString();
        EXPECT_EQ(opened, press.opened) << press.typed.toStdString();
        // Refused: the search stays as typed; else it ends.
        EXPECT_EQ(bar.text(), alert ? press.typed : QString()) << press.typed.toStdString();
        EXPECT_EQ(screen.shownRows().size(), alert ? 0u : 4u) << press.typed.toStdString();
        if (alert) {
            EXPECT_EQ(alert->title(), foundation::localized("AlertTitle"));
            EXPECT_EQ(alert->buttonTitleAtIndex(0), foundation::localized("Done"));
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }
    EXPECT_FALSE(bar.showsCancelButton());
}

// A swipe asks first, naming a conversation or a room; Cancel keeps the row. Confirmed,
// deleting a friend only drops the row; another contact goes with its messages, a room is left
// and goes with its messages, and the system and stock-news accounts stay.
TEST_F(DialogueListTest, SwipeDeletionAsksAndKeepsWhatTheRowKinds) {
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
    const QStringList& left = client.left;
    ASSERT_EQ(names(),
              (QStringList{"n10000", "n13800000001", "n13800000002", kStockName, "lunch"}));
    const auto swipe = [&](int index, bool confirm) {
        screen.commitEditingStyle(*screen.tableView(), uikit::CellEditingStyle::Delete, {0, index});
        uikit::ActionSheet* sheet = screen.deleteConfirmation();
        if (!sheet || !sheet->isShowing())
            return QString("no confirmation");
        const QString title = sheet->title();
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()),
                  foundation::localized("Cancel"));
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()),
                  foundation::localized("Done"));
        if (index == 4)
            EXPECT_TRUE(mireval::test::screenshotShows(navigationHost, "dialogue_list_delete_room",
                                                       {sheet}));
        QTest::mouseClick((sheet->buttonAtIndex(confirm ? sheet->destructiveButtonIndex()
                                                        : sheet->cancelButtonIndex())),
                          Qt::LeftButton);
        return title;
    };

    const QString session = foundation::localized("ActionSheetTitle_RemoveSession");
    EXPECT_EQ(swipe(2, false), session);
    EXPECT_EQ(names().size(), 5);
    EXPECT_EQ(swipe(4, true), foundation::localized("ActionSheetTitle_MUCRoom"));
    for (int index : {3, 2, 1, 0})
        EXPECT_EQ(swipe(index, true), session) << index;

    EXPECT_EQ(names(), (QStringList{"n10000", kStockName}));
    EXPECT_EQ(drawnRows().size(), 2);
    EXPECT_EQ(left, QStringList{"room://lunch@rooms.host"});
    EXPECT_EQ(count(MessageTabel::EntityName, "UserJid == %@", "13800000001@host"), 1);
    EXPECT_EQ(count(MessageTabel::EntityName, "UserJid == %@", "13800000002@host"), 0);
    EXPECT_EQ(count(MessageTabel::EntityName, "RoomJid == %@", "room://lunch@rooms.host"), 0);
    EXPECT_EQ(count(ContactsTable::EntityName, "UserJid == %@", "13800000001@host"), 1);
    EXPECT_EQ(count(ContactsTable::EntityName, "UserJid == %@", "13800000002@host"), 0);
    EXPECT_EQ(count(ChatRoomTable::EntityName, "RoomName == %@", "lunch"), 0);
}

// A row opens its screen: a contact's chat, the system account's dialogue, a private room, or
// a topic room joined under its title with the joined name stored. A tap on an ordinary
// contact's picture shows the contact's details instead.
TEST_F(DialogueListTest, RowsOpenTheirScreensAndAContactsPictureItsDetails) {
    contact("10000", ago(90000), 0);
    contact("13800000001", ago(10), 0);
    room("lunch", ago(30), 0);
    room("", ago(30), 0, 3)->setValue("RoomJid", QString());
    save();
    auto& screen = shown();
    QStringList opened;
    recordContactsOpened(opened);
    links.onOpenRoom = [&](uikit::NavigationController*, const QString& roomJid, const QString&) {
        opened << "room " + roomJid;
    };
    client.joinedName = "movies@rooms.host";
    links.onRoomJoinedHere = [&](const QString&) { opened << "join " + client.joined.last(); };
    links.onOpenCityRoom = [&](uikit::NavigationController*, const Navigator::CityRoom& room) {
        opened << "topic " + room.roomJid + " " + room.city;
    };
    links.onShowFriendInfo = [&](uikit::NavigationController*, const QString& jid, int) {
        opened << "info " + jid;
    };

    for (int index = 0; index < 5; ++index)
        screen.didSelectRow(*screen.tableView(), {0, index});
    EXPECT_EQ(opened,
              (QStringList{"chat 10000", "chat 13800000001@host", "chat " + kStockNumber + "@host",
                           "join 电影聊天室", "topic movies@rooms.host 电影聊天室",
                           "room room://lunch@rooms.host"}));
    EXPECT_EQ(count(ChatRoomTable::EntityName, "RoomJid == %@", "movies@rooms.host"), 1);

    opened.clear();
    screen.tableView()->layoutIfNeeded();
    for (int index = 0; index < 5; ++index) {
        auto* cell = static_cast<DialogueCell*>(screen.tableView()->cellForRow({0, index}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->isPictureTappable(), index == 1) << index;
        if (index != 1)
            continue;
        // Where a user's click lands: the deepest view under the picture's centre.
        const QPoint centre = cell->pictureFrame().center().toPoint();
        QWidget* target = cell->childAt(centre);
        target = target ? target : cell;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(cell, centre));
    }
    EXPECT_EQ(opened, QStringList{"info 13800000001@host"});
}

// A row keeps its time clear of the disclosure arrow and its name clear of the time, its
// badge's white count stands out, and its stretched background has no seams.
TEST_F(DialogueListTest, RowsDrawTheirTimeBadgeAndBackgroundCleanly) {
    contact("10000", ago(90000), 2);
    contact("13800000001", ago(7200), 128, {{"PhoneName", "a rather long name to elide"}});
    save();
    shown();
    ASSERT_EQ(drawnRows().size(), 3);
    for (int index = 0; index < 3; ++index) {
        auto* cell = static_cast<DialogueCell*>(list->tableView()->cellForRow({0, index}));
        const auto* date = cell->dateLabel();
        EXPECT_LE(date->frame().right(), cell->contentView()->bounds().width()) << index;
        EXPECT_LE(QFontMetricsF(date->font()).horizontalAdvance(date->text()),
                  date->frame().width())
            << index;
        EXPECT_LE(DialogueCell::kTextLeft +
                      QFontMetricsF(cell->textFont()).horizontalAdvance(cell->text()),
                  cell->dateTextLeft())
            << cell->text().toStdString();
    }

    const QImage badge = uikit::Image::named("number_bg.png").qImage();
    const QColor fill = badge.pixelColor(badge.width() / 2, badge.height() / 2);
    EXPECT_GE(contrastRatio(fill, Qt::white), 3.0) << fill.name().toStdString();

    QImage row(320, int(DialogueCell::kHeight), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    {
        QPainter painter(&row);
        uikit::Image::named("city_bluebar_list.png")
            .stretchableImage(2, 0)
            .drawInRect(painter, QRectF(0, 0, row.width(), row.height()));
    }
    int seams = 0;
    for (int x = 0; x < row.width(); ++x)
        for (int y = 0; y < row.height(); ++y) {
            const QColor a = row.pixelColor(x, y), b = row.pixelColor(row.width() / 2, y);
            seams += std::abs(a.red() - b.red()) + std::abs(a.alpha() - b.alpha()) > 6;
        }
    EXPECT_EQ(seams, 0);
    EXPECT_TRUE(mireval::test::screenshotShows(
        navigationHost, "dialogue_list_rows",
        {list->tableView()->cellForRow({0, 0}), list->tableView()->cellForRow({0, 2})}));
}

// The button that makes a room carries a light symbol on its face that reads against the fill,
// in its normal and its pressed picture.
TEST_F(DialogueListTest, TheCreateRoomButtonShowsASymbol) {
    shown();
    auto* item = list->navigationItem()->rightBarButtonItem();
    ASSERT_NE(item, nullptr);
    auto* button = qobject_cast<uikit::Button*>(item->customView());
    ASSERT_NE(button, nullptr);
    for (unsigned state : {uikit::ControlStateNormal, uikit::ControlStateHighlighted}) {
        SCOPED_TRACE(int(state));
        const QImage face = button->imageForState(state).qImage();
        ASSERT_FALSE(face.isNull());
        EXPECT_LE(face.width(), button->frame().width());
        const QColor fill = face.pixelColor(4, face.height() / 2);
        int symbol = 0;
        for (int x = face.width() / 4; x < face.width() * 3 / 4; ++x)
            for (int y = 4; y < face.height() - 4; ++y)
                symbol += contrastRatio(face.pixelColor(x, y), fill) >= 3.0;
        EXPECT_GE(symbol, 40);
    }
}

// The list's title holds two lines, the own name and the network status, on the navigation bar
// of its tab: both read clearly against the bar behind them.
TEST_F(DialogueListTest, TheTitlesNameAndStatusReadAgainstTheBar) {
    list = new DialogueViewController(DBManager::sharedDBManager(), conversations, client, links,
                                      links);
    list->view();  // loaded before it is put in its navigation, as the application does
    auto* navigation = new uikit::NavigationController(list);
    navigationHost = new uikit::View(QRectF(0, 0, 320, 460));
    navigation->showInHost(navigationHost);
    navigationHost->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(navigationHost));
    list->nameLabel()->setText("13900000002");
    list->statusLabel()->setText("Mireval");
    const QImage shot = navigationHost->grab().toImage();
    for (const uikit::Label* label : {list->nameLabel(), list->statusLabel()}) {
        SCOPED_TRACE(label->text().toStdString());
        const QPoint inWindow = label->mapTo(navigationHost, QPoint(0, label->height() / 2));
        // The bar beside the title view, on the label's row.
        const QColor bar = shot.pixelColor(4, inWindow.y());
        EXPECT_GE(contrastRatio(label->textColor(), bar), 4.5)
            << label->textColor().name().toStdString() << " on " << bar.name().toStdString();
    }
    mireval::test::saveScreenshot(navigationHost, "dialogue_list_title");
    list = nullptr;  // the navigation controller owns it
    delete navigation;
}

}  // namespace
