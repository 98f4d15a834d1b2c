// The system account's dialogue over a real database file: the order of its rows, the texts
// of the friend requests, accepting and refusing them with the roster's answer, what it keeps
// of what is written there, and what it leaves on the conversation list.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <cstdlib>

#include "Classes/Store/ConversationListWriter.h"
#include "Classes/Store/FriendRequestWriter.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ConversationOnScreen.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MessageSender.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/Cells/FriendRequestCell.h"
#include "Classes/Chat/FriendRequestText.h"
#include "Classes/Chat/FriendRequestViewController.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Profile/PhotoBrowserDataSource.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "core/CXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/uikit/NavigationItem.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/FixedStoreSession.h"

namespace {

const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
const QString kHost = QStringLiteral("@host");

QString localized(const char* key, const QString& name = {}) {
    return foundation::localized(key).replace(QLatin1String("%@"), name);
}

// The core without a session, recording what the screen asks of it; AddFriend answers with
// `addFriendResult`.
class RecordingClient : public CXmppClient {
  public:
    int AddFriend(const char* jid, const char* name, int mode) override {
        calls << QString("AddFriend %1 %2 %3").arg(jid, name ? name : "none").arg(mode);
        return addFriendResult;
    }
    int SendChatText(const char* to, const char* text) override {
        calls << QString("SendChatText %1 %2").arg(to, text);
        return 0;
    }
    int SendFile(const char* to, const char* path, int kind, const char*) override {
        calls << QString("SendFile %1 %2 %3").arg(to, path).arg(kind);
        return 0;
    }
    int QueryUserInfo(const char*) override { return 0; }

    QStringList calls;
    int addFriendResult = 0;
};

class FriendRequestScreenTest : public ChatStoreTest {
  protected:
    void SetUp() override {
        ChatStoreTest::SetUp();
        foundation::Clock::setSource([] { return kNow; });
        writer = std::make_unique<MessageWriter>(client, folders, storeSession);
        sender = std::make_unique<MessageSender>(client, folders);
    }
    void TearDown() override {
        delete navigation;
        delete host;
        navigation = nullptr;
        host = nullptr;
        screen = nullptr;
        sender.reset();
        writer.reset();
        foundation::Clock::setSource({});
        onScreen.clear();
        ChatStoreTest::TearDown();
    }

    coredata::ManagedObjectPtr request(const QString& number, int status,
                                       const QString& nickName = {}) {
        QVariantMap values{{"RequesterJid", number + kHost}, {"Status", status}};
        if (!nickName.isEmpty())
            values.insert("NickName", nickName);
        return db().insertNewRecodeToTable(FriendRequestTable::EntityName, values);
    }
    coredata::ManagedObjectPtr message(const QString& text, const QDateTime& sent, int status = 3,
                                       int type = 0) {
        return ChatStoreTest::message(
            "10000", sent,
            {{"MessageType", type}, {"MessageStatus", status}, {"MessageText", text}});
    }
    void systemContact(const QVariantMap& extra = {}) {
        QVariantMap values{{"UserJid", "10000"},
                           {"PhoneNumber", "10000"},
                           {"NickName", "Mireval"},
                           {"RecentContacts", true},
                           {"NewMessageCount", 0}};
        values.insert(extra);
        db().insertNewRecodeToTable(ContactsTable::EntityName, values);
    }
    void save() { ASSERT_TRUE(db().objectContext()->save(nullptr)); }
    coredata::ObjectList fetch(const char* entity, const QString& predicate,
                               const QVariant& value) {
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(
            entity, coredata::Predicate::format(predicate, {value}), rows, error);
        return rows ? *rows : coredata::ObjectList{};
    }

    // The conversation list with the system dialogue pushed over it, in a window of the
    // phone's size unless told another height.
    FriendRequestViewController& opened(double hostHeight = 460) {
        list = new DialogueViewController(DBManager::sharedDBManager(), conversations, client,
                                          links, links);
        navigation = new uikit::NavigationController(list);
        host = new uikit::View(QRectF(0, 0, 320, hostHeight));
        navigation->showInHost(host);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host));
        screen = new FriendRequestViewController(
            ChatServices{client, *writer, *sender, DBManager::sharedDBManager(), folders, onScreen,
                         links, links, links},
            requests);
        links.onLoginAgain = [this] { events << "loginAgain"; };
        screen->dialogueName = "Mireval";
        links.onUpdateBadgeNumber = [this] { events << "updateBadgeNumber"; };
        links.onConversationStarted = [this](const coredata::ConstObjectPtr& row) {
            events << "addToRecentContacts " + row->value("UserJid").toString();
            list->addObjectToRecentContacts(row);
        };
        navigation->pushViewController(screen, false);
        QCoreApplication::processEvents();
        return *screen;
    }
    void leave() {
        navigation->popViewControllerAnimated(false);
        QCoreApplication::processEvents();
        screen = nullptr;
    }
    void reopen() {
        leave();
        delete navigation;
        delete host;
        navigation = nullptr;
        host = nullptr;
        opened();
    }

    // Each row after the top row as the user reads it: "date", a request's text, or a
    // message's text with its status.
    QStringList shownRows() {
        QStringList shown;
        for (const auto& row : screen->rows()) {
            if (row.isDate()) {
                shown << "date";
            } else if (row.isRequest()) {
                shown << FriendRequestText(row.object->value("Status").toInt(),
                                           row.object->value("NickName").toString(),
                                           row.object->value("RequesterJid").toString())
                             .text();
            } else {
                shown << row.object->value("MessageText").toString() + "|" +
                             row.object->value("MessageStatus").toString();
            }
        }
        return shown;
    }
    // The drawn request cell of table row `row`.
    FriendRequestCell* requestCellAt(int row) {
        auto* table = screen->tableView();
        table->scrollToRow({0, row}, uikit::TableView::ScrollPosition::Middle, false);
        table->layoutIfNeeded();
        return qobject_cast<FriendRequestCell*>(table->cellForRow({0, row}));
    }
    int tableRowOf(const coredata::ManagedObjectPtr& object) {
        const auto& rows = screen->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].object == object)
                return i + 1;
        return -1;
    }
    void roster(int type, const QString& jid) {
        foundation::NotificationCenter::defaultCenter().post(HandlerRosterRecvNotification, nullptr,
                                                             {{"NotifType", type}, {"jid", jid}});
    }
    QString hudLabel() { return screen->waitingView() ? screen->waitingView()->labelText() : ""; }

    RecordingClient client;
    mireval::test::FixedStoreSession storeSession;
    std::unique_ptr<MessageWriter> writer;
    std::unique_ptr<MessageSender> sender;
    FriendRequestWriter requests{DBManager::sharedDBManager()};
    ConversationListWriter conversations{DBManager::sharedDBManager()};
    DialogueViewController* list = nullptr;
    uikit::NavigationController* navigation = nullptr;
    uikit::View* host = nullptr;
    FriendRequestViewController* screen = nullptr;
    mireval::test::ScreenLinks links;
    int& networkStatus = links.status;
    QStringList events;
};

TEST(FriendRequestText, NamesTheRequesterByNicknameOrTheEndOfTheNumber) {
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    const struct {
        int status;
        QString nickName;
        QString jid;
        QString text;
        QString name;
        QString message = {};
    } cases[] = {
        {0, "Anna", "13800001234@host", localized("RequestAsFriend", "Anna"), "Anna"},
        {1, "Anna", "13800001234@host", localized("YouIgnoredRequest", "Anna"), "Anna"},
        {2, "Anna", "13800001234@host", localized("YouAddedToAfriend", "Anna"), "Anna"},
        {3, "Anna", "13800001234@host", localized("YouAddedToAfriend", "Anna"), "Anna"},
        {0, "", "13800001234@host", localized("LastNumberRequest", "1234"), "1234"},
        {1, "", "13800001234@host", localized("YouIgnoredLastNumberRequest", "1234"), "1234"},
        {2, "", "13800001234@host", localized("YouAddedLastNumberToAfriend", "1234"), "1234"},
        {3, "", "13800001234@host", localized("YouAddedLastNumberToAfriend", "1234"), "1234"},
        // Short numbers show their own end, never a piece of the domain.
        {0, "", "12345@host", localized("LastNumberRequest", "2345"), "2345"},
        {0, "", "123@h", localized("LastNumberRequest", "123"), "123"},
        {0, "", "", localized("LastNumberRequest", ""), ""},
        {7, "Anna", "13800001234@host", "", ""},
        // The text a request came with follows on a line of its own.
        {0, "Anna", "13800001234@host", localized("RequestAsFriend", "Anna") + "\n“我是安娜”",
         "Anna", " 我是安娜 "},
        {0, "Anna", "13800001234@host", localized("RequestAsFriend", "Anna"), "Anna", "  "},
    };
    for (const auto& c : cases) {
        const FriendRequestText text(c.status, c.nickName, c.jid, c.message);
        EXPECT_EQ(text.text(), c.text) << c.status << " " << c.jid.toStdString();
        EXPECT_EQ(text.text().mid(text.nameRange().location, text.nameRange().length), c.name)
            << c.status << " " << c.jid.toStdString();
    }
}

// Handled requests first, then the messages with their date rows (an incoming text shown counts
// as read, an unplayed clip stays unread), then the requests waiting for an answer.
TEST_F(FriendRequestScreenTest, ShowsHandledRequestsThenMessagesThenWaitingRequests) {
    request("13800000001", 0, "Wait1");
    request("13800000002", 2, "Added");
    message("welcome", kNow.addSecs(-1000), 5);
    request("13800000003", 1);
    message("180 s later", kNow.addSecs(-820), 5);
    message("181 s later", kNow.addSecs(-639));
    message("/no/clip.wav", kNow.addSecs(-600), 5, 2);
    request("13800000004", 0);
    save();

    opened();
    EXPECT_EQ(
        shownRows().join('\n').toStdString(),
        (QStringList{localized("YouAddedToAfriend", "Added"),
                     localized("YouIgnoredLastNumberRequest", "0003"), "date", "welcome|3",
                     "180 s later|3", "date", "181 s later|3", "/no/clip.wav|5",
                     localized("RequestAsFriend", "Wait1"), localized("LastNumberRequest", "0004")})
            .join('\n')
            .toStdString());
    EXPECT_TRUE(mireval::test::screenshotShows(host, "system_dialogue_messages",
                                               {screen->tableView(), screen->inputView()}));
}

// Row heights are measured on cells built for it: reloads neither pile them up nor leave them
// drawn over the rows.
TEST_F(FriendRequestScreenTest, ReloadsKeepOnlyTheCellsTheRowsNeed) {
    request("13800000001", 0, "Wait");
    message("welcome", kNow.addSecs(-1000), 5);
    message("again", kNow.addSecs(-900), 5);
    save();
    opened();
    auto* table = screen->tableView();
    const auto cells = [table] { return table->findChildren<uikit::TableViewCell*>().size(); };
    const auto shownCells = [table] {
        qsizetype shown = 0;
        for (auto* cell : table->findChildren<uikit::TableViewCell*>())
            shown += cell->isVisible();
        return shown;
    };
    table->reloadData();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype afterOneReload = cells();
    for (int i = 0; i < 5; ++i) {
        table->reloadData();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(cells(), afterOneReload);
    EXPECT_EQ(shownCells(), table->visibleCells().size());
}

TEST_F(FriendRequestScreenTest, WithoutMessagesHasNoDateRow) {
    request("13800000001", 0, "Wait");
    request("13800000002", 3, "Friend");
    save();
    opened();
    EXPECT_EQ(shownRows(), (QStringList{localized("YouAddedToAfriend", "Friend"),
                                        localized("RequestAsFriend", "Wait")}));
    // Only the waiting request has buttons, named after its requester.
    auto* waiting = requestCellAt(2);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->acceptRequest()->isHidden());
    EXPECT_EQ(waiting->acceptRequest()->objectName(), "acceptRequest_13800000001" + kHost);
    EXPECT_EQ(waiting->refuseRequest()->objectName(), "refuseRequest_13800000001" + kHost);
    auto* handled = requestCellAt(1);
    ASSERT_NE(handled, nullptr);
    EXPECT_TRUE(handled->acceptRequest()->isHidden());
    EXPECT_TRUE(
        mireval::test::screenshotShows(host, "system_dialogue_requests_pending",
                                       {waiting->acceptRequest(), waiting->refuseRequest()}));
}

// Accepting goes out as an acceptance and waits; the roster's answer for that requester marks
// the request added and says so for a second; an answer about someone else changes nothing.
TEST_F(FriendRequestScreenTest, AcceptingWaitsForTheRostersAnswerAboutThatRequester) {
    const QString anna = "13800000001" + kHost;
    const struct {
        int type;
        QString jid;
        int status;
        QString hud;
    } cases[] = {
        {3, anna, 2, localized("AddFriendSuccess")},
        {3, "13900000009" + kHost, 0, localized("AcceptRquest")},
        {4, anna, 0, localized("AddFriendFailed")},
        {4, "13900000009" + kHost, 0, localized("AcceptRquest")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("type %1 for %2").arg(c.type).arg(c.jid).toStdString());
        TearDown();
        SetUp();
        client.calls.clear();
        const auto waiting = request("13800000001", 0, "Anna");
        save();
        opened();
        auto* cell = requestCellAt(tableRowOf(waiting));
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell->acceptRequest(), Qt::LeftButton);
        EXPECT_EQ(client.calls, QStringList{"AddFriend 13800000001@host none 2"});
        EXPECT_EQ(hudLabel(), localized("AcceptRquest"));
        EXPECT_EQ(waiting->value("Status").toInt(), 0);

        roster(c.type, c.jid);
        EXPECT_EQ(waiting->value("Status").toInt(), c.status);
        EXPECT_EQ(hudLabel(), c.hud);
        if (c.status == 2) {
            EXPECT_EQ(screen->waitingView()->mode(), ProgressHUD::CustomView);
            EXPECT_TRUE(mireval::test::screenshotShows(host, "system_dialogue_request_accepted",
                                                       {screen->waitingView()}));
            EXPECT_EQ(fetch(FriendRequestTable::EntityName, "Status == %@", 2).size(), 1U)
                << "saved";
        }
        if (c.hud != localized("AcceptRquest"))
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen->waitingView() == nullptr; }, 10000));
        leave();
    }
}

TEST_F(FriendRequestScreenTest, AcceptResultsOtherThanZeroShowNoPanel) {
    const struct {
        int result;
        QStringList events;
    } cases[] = {{12, {}}, {3, {"loginAgain"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        TearDown();
        SetUp();
        events.clear();
        client.calls.clear();
        client.addFriendResult = c.result;
        request("13800000001", 0, "Anna");
        save();
        opened().acceptFriendRequest(1);
        EXPECT_EQ(client.calls.size(), 1);
        EXPECT_EQ(screen->waitingView(), nullptr);
        EXPECT_EQ(events, c.events);
        leave();
    }
    client.addFriendResult = 0;
}

// A second press while the first acceptance waits sends nothing more; once the roster gave up
// on it, the user may try again.
TEST_F(FriendRequestScreenTest, AcceptPressedTwiceSendsOneAcceptance) {
    request("13800000001", 0, "Anna");
    save();
    opened().acceptFriendRequest(1);
    screen->acceptFriendRequest(1);
    EXPECT_EQ(client.calls.size(), 1);
    roster(4, "13800000001" + kHost);
    screen->acceptFriendRequest(1);
    EXPECT_EQ(client.calls.size(), 2);
}

// The account itself, however its address is written, is never befriended.
TEST_F(FriendRequestScreenTest, ARequestFromTheSystemAccountIsNotAccepted) {
    for (const QString& jid : {QString("10000"), QString("10000@host")})
        db().insertNewRecodeToTable(FriendRequestTable::EntityName,
                                    {{"RequesterJid", jid}, {"Status", 0}});
    save();
    opened().acceptFriendRequest(1);
    screen->acceptFriendRequest(2);
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_EQ(screen->waitingView(), nullptr);
}

// A failure reported for another requester leaves a refused request refused.
TEST_F(FriendRequestScreenTest, AFailureForAnotherRequesterKeepsARefusal) {
    const auto bob = request("13800000002", 0, "Bob");
    save();
    opened().refuseFriendRequest(tableRowOf(bob));
    roster(4, "13900000009" + kHost);
    EXPECT_EQ(bob->value("Status").toInt(), 1);
}

// Two waiting requests from one user: the friendship answers both, and they count as one.
TEST_F(FriendRequestScreenTest, TwoRequestsFromOneUserAreAnsweredAndCountedAsOne) {
    systemContact();
    const auto first = request("13800000001", 0, "Anna");
    const auto second = request("13800000001", 0, "Anna");
    request("13800000002", 0, "Bob");
    save();
    opened();
    reopen();
    auto contact = fetch(ContactsTable::EntityName, "UserJid == %@", "10000").front();
    EXPECT_EQ(contact->value("NewMessageCount").toInt(), 2);

    screen->acceptFriendRequest(tableRowOf(first));
    roster(3, "13800000001" + kHost);
    EXPECT_EQ(first->value("Status").toInt(), 2);
    EXPECT_EQ(second->value("Status").toInt(), 2);
    auto* cell = requestCellAt(tableRowOf(second));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->acceptRequest()->isHidden());
}

// Refusing changes that row alone, tells no one, and holds after the screen is opened again.
TEST_F(FriendRequestScreenTest, ARefusalStaysOnTheDevice) {
    systemContact();
    const auto anna = request("13800000001", 0, "Anna");
    request("13800000002", 0, "Bob");
    save();
    opened();
    auto* cell = requestCellAt(tableRowOf(anna));
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->refuseRequest(), Qt::LeftButton);
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_EQ(shownRows(), (QStringList{localized("YouIgnoredRequest", "Anna"),
                                        localized("RequestAsFriend", "Bob")}));
    // Saved at once: the file holds the refusal before anything else is saved.
    EXPECT_EQ(mireval::test::readRows(folders.filePath("mireval.sqlite"),
                                      "SELECT RequesterJid, Status FROM FriendRequestTable "
                                      "ORDER BY RequesterJid"),
              (QStringList{"13800000001" + kHost + "|1", "13800000002" + kHost + "|0"}));
    EXPECT_TRUE(mireval::test::screenshotShows(host, "system_dialogue_request_refused",
                                               {requestCellAt(tableRowOf(anna))}));

    reopen();
    EXPECT_EQ(shownRows(), (QStringList{localized("YouIgnoredRequest", "Anna"),
                                        localized("RequestAsFriend", "Bob")}));
    EXPECT_TRUE(client.calls.isEmpty());
}

// Leaving with three requests waiting and a request last: the list shows their number as the
// account's text and unread count; a conversation not yet listed joins the list.
TEST_F(FriendRequestScreenTest, LeavingPutsTheWaitingRequestsOnTheConversationList) {
    systemContact({{"RecentContacts", false}, {"NewMessageCount", 7}});
    message("welcome", kNow.addSecs(-100));
    for (const char* number : {"13800000001", "13800000002", "13800000003"})
        request(number, 0);
    request("13800000004", 2);
    save();
    opened();
    EXPECT_EQ(onScreen.jid(), "10000");
    leave();
    EXPECT_EQ(onScreen.jid(), "");
    EXPECT_EQ(events, (QStringList{"addToRecentContacts 10000", "updateBadgeNumber"}));

    auto* cell = static_cast<DialogueCell*>(list->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->detailText(), "3" + localized("FriendsRquestTotal"));
    EXPECT_EQ(cell->badgeString(), "3");
    EXPECT_TRUE(mireval::test::screenshotShows(host, "system_dialogue_left_with_requests", {cell}));
}

TEST_F(FriendRequestScreenTest, LeavingAfterAMessagePutsItOnTheConversationList) {
    systemContact();
    request("13800000001", 2);
    save();
    opened();
    screen->inputView()->textView()->setText("note to self");
    screen->growingTextViewShouldReturn(*screen->inputView()->textView());
    leave();
    const auto contact = fetch(ContactsTable::EntityName, "UserJid == %@", "10000").front();
    EXPECT_EQ(contact->value("LastMessage").toString(), "note to self");
    EXPECT_EQ(contact->value("NewMessageCount").toInt(), 0);
    EXPECT_EQ(contact->value("LastTimeOnline").toDateTime(), kNow);
}

// What is written here is stored, shown as delivered (failed when offline) and never sent.
TEST_F(FriendRequestScreenTest, ATextWrittenHereIsKeptOnTheDeviceOnly) {
    for (int status : {3, 4}) {
        SCOPED_TRACE(status);
        TearDown();
        SetUp();
        networkStatus = status;
        opened();
        auto* field = screen->inputView()->textView();
        field->setText("hello system");
        EXPECT_TRUE(screen->growingTextViewShouldReturn(*field));
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(shownRows(),
                  (QStringList{"date", QString("hello system|%1").arg(status == 4 ? 4 : 2)}));
        const auto stored = fetch(MessageTabel::EntityName, "UserJid == %@", "10000");
        ASSERT_EQ(stored.size(), 1U);
        EXPECT_TRUE(stored.front()->value("MessageFrom").toBool());
        EXPECT_EQ(stored.front()->value("MessageStatus").toInt(), status == 4 ? 4 : 2);
        EXPECT_TRUE(client.calls.isEmpty()) << client.calls.join("; ").toStdString();
        leave();
    }
}

// While the screen is open, a request the hub's roster writer stores appears at the end, one it
// deletes goes, and a stored system text joins the messages.
TEST_F(FriendRequestScreenTest, FollowsTheStoreWhileOpen) {
    systemContact();
    request("13800000001", 0, "Anna");
    save();
    MirevalAppDelegate hub;
    opened();
    foundation::NotificationCenter::defaultCenter().post(
        HandlerRosterRecvNotification, nullptr,
        {{"NotifType", 1}, {"jid", "13800000002" + kHost}, {"Nickname", "Bob"}, {"Msg", "hi"}});
    EXPECT_EQ(shownRows(), (QStringList{localized("RequestAsFriend", "Anna"),
                                        localized("RequestAsFriend", "Bob")}));
    roster(5, "13800000001" + kHost);
    EXPECT_EQ(shownRows(), QStringList{localized("RequestAsFriend", "Bob")});

    const auto text = message("system notice", kNow);
    save();
    foundation::NotificationCenter::defaultCenter().post(
        UpDateMessageNotification, nullptr, {{"MessageBody", QVariant::fromValue(text)}});
    EXPECT_EQ(shownRows(),
              (QStringList{localized("RequestAsFriend", "Bob"), "date", "system notice|3"}));
}

// Editing marks messages and requests; deleting them drops the date rows left without a message,
// and clearing everything takes every request of the store with the account's messages.
TEST_F(FriendRequestScreenTest, DeletesMarkedRowsAndClearsEverything) {
    const auto refused = request("13800000001", 1, "Anna");
    message("old", kNow.addSecs(-1000));
    const auto lonely = message("alone after a gap", kNow.addSecs(-500));
    message("last", kNow.addSecs(-100));
    const auto waiting = request("13800000002", 0, "Bob");
    save();
    opened();
    ASSERT_EQ(shownRows().size(), 8);
    screen->editMessageRecord();
    ASSERT_TRUE(screen->tableView()->isEditing());
    ASSERT_NE(screen->view()->viewWithTag(FriendRequestViewController::DeleteToolbarTag), nullptr);
    for (const auto& object : {refused, lonely, waiting})
        screen->didSelectRow(*screen->tableView(), {0, tableRowOf(object)});
    screen->didSelectRow(*screen->tableView(), {0, tableRowOf(waiting)});
    EXPECT_EQ(screen->markedRows().size(), 2U);
    EXPECT_TRUE(mireval::test::screenshotShows(
        host, "system_dialogue_editing",
        {screen->view()->viewWithTag(FriendRequestViewController::DeleteToolbarTag)}));

    screen->deleteMessage();
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_EQ(screen->view()->viewWithTag(FriendRequestViewController::DeleteToolbarTag), nullptr);
    EXPECT_EQ(shownRows(), (QStringList{"date", "old|3", "date", "last|3",
                                        localized("RequestAsFriend", "Bob")}));
    EXPECT_TRUE(fetch(FriendRequestTable::EntityName, "Status == %@", 1).empty());

    request("13900000009", 2, "Carol");  // a request the store holds but the screen does not show
    save();
    screen->editMessageRecord();
    screen->clearAllConfirmed();
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_TRUE(fetch(MessageTabel::EntityName, "UserJid == %@", "10000").empty());
    EXPECT_TRUE(fetch(FriendRequestTable::EntityName, "Status >= %@", 0).empty());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);
}

// A picture goes to the account through the core; the row keeps the preview and the picture.
TEST_F(FriendRequestScreenTest, APictureIsSentToTheAccountAndStored) {
    opened().sendImageFile("/pictures/full.jpg", "/pictures/fullP.jpg");
    EXPECT_EQ(client.calls, QStringList{"SendFile 10000 /pictures/full.jpg 1"});
    const auto stored = fetch(MessageTabel::EntityName, "UserJid == %@", "10000");
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.front()->value("MessageType").toInt(), 1);
    EXPECT_EQ(stored.front()->value("SendFilePath").toString(), "/pictures/full.jpg");
    EXPECT_EQ(stored.front()->value("MessageText").toString(), "/pictures/fullP.jpg");
    EXPECT_EQ(stored.front()->value("MessageStatus").toInt(), 2);
}

// A tap on an unplayed clip plays it and marks it heard; leaving the screen stops it.
TEST_F(FriendRequestScreenTest, PlaysAClipUntilTheScreenCloses) {
    ChatSamples samples;
    audio::AudioDevice::setCurrent(
        std::make_unique<audio::FileAudioDevice>(QString(), samples.folder() + "/speaker"));
    const auto clip = message(samples.clip("notice.wav", 20), kNow.addSecs(-60), 5, 2);
    save();
    opened();
    screen->playVoice(tableRowOf(clip));
    EXPECT_TRUE(screen->voicePlayer().isPlaying(clip));
    EXPECT_EQ(clip->value("MessageStatus").toInt(), 3);
    navigation->popViewControllerAnimated(false);  // the screen goes once the event loop runs
    EXPECT_EQ(screen->voicePlayer().playingMessage(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(fetch(MessageTabel::EntityName, "MessageStatus == %@", 3).size(), 1U);
    audio::AudioDevice::setCurrent(nullptr);
}

// A tap on a requester's name or avatar opens the profile with what the two are to each other.
TEST_F(FriendRequestScreenTest, TheRequestersNameOpensTheProfile) {
    const auto waiting = request("13800000001", 0, "Anna");
    const auto added = request("13800000002", 2, "Bob");
    const auto refused = request("13800000003", 1, "Carl");
    save();
    opened();
    QStringList opened;
    links.onShowFriendInfo = [&](uikit::NavigationController*, const QString& jid, int friendShip) {
        opened << QString("%1 %2").arg(jid).arg(friendShip);
    };
    for (const auto& object : {waiting, added, refused}) {
        auto* cell = requestCellAt(tableRowOf(object));
        ASSERT_NE(cell, nullptr);
        screen->didSelectLink(object->value("NickName").toString(), cell->requestView());
    }
    EXPECT_EQ(opened,
              (QStringList{"13800000001@host 3", "13800000002@host 1", "13800000003@host 0"}));
}

// While the keyboard is up a cover over the table takes the taps, so a tap there only closes
// the keyboard.
TEST_F(FriendRequestScreenTest, ACoverOverTheTableWhileTypingClosesTheKeyboard) {
    request("13800000001", 0, "Anna");
    save();
    opened();
    auto* cover = screen->view()->viewWithTag(FriendRequestViewController::CoverTag);
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isHidden());
    foundation::NotificationCenter::defaultCenter().post(
        uikit::Keyboard::WillShowNotification, nullptr,
        {{uikit::Keyboard::FrameEndKey, QRectF(0, 244, 320, 216)},
         {uikit::Keyboard::AnimationDurationKey, 0.25}});
    EXPECT_FALSE(cover->isHidden());
    EXPECT_TRUE(
        mireval::test::screenshotShows(host, "system_dialogue_typing", {screen->inputView()}));
    QTest::mouseClick(cover, Qt::LeftButton, {}, QPoint(160, 100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cover->isHidden(); }, 5000));
    EXPECT_TRUE(client.calls.isEmpty());
}

// In a window of any height the table fills the screen down to the input bar, the bar sits on
// the bottom edge and the closed more panel stays wholly below it, opening onto the bottom edge.
TEST_F(FriendRequestScreenTest, KeepsTheInputBarAtTheBottomAndTheClosedPanelOutOfSight) {
    request("13800000001", 0, "Anna");
    save();
    for (double hostHeight : {460.0, 568.0}) {
        SCOPED_TRACE(hostHeight);
        opened(hostHeight);
        const QRectF screenBounds = screen->view()->bounds();
        ASSERT_EQ(screenBounds.height(), hostHeight - 44);
        const QRectF bar = screen->inputView()->frame();
        EXPECT_EQ(bar.bottom(), screenBounds.bottom());
        EXPECT_EQ(screen->tableView()->frame().bottom(), bar.top());
        EXPECT_GE(screen->inputMoreView()->frame().top(), screenBounds.bottom());
        if (hostHeight > 460)
            EXPECT_TRUE(mireval::test::screenshotShows(host, "system_dialogue_tall_window",
                                                       {screen->inputView()}));

        screen->inputImageOrVoice();
        EXPECT_EQ(screen->inputMoreView()->frame().bottom(), screenBounds.bottom());
        screen->backToMainButton();
        EXPECT_GE(screen->inputMoreView()->frame().top(), screenBounds.bottom());
        leave();
        delete navigation;
        delete host;
        navigation = nullptr;
        host = nullptr;
    }
}

// The text field can change its height before its screen has built the parts that follow it
// (in a font whose line is not the field's first height): the screen ignores such a change,
// and opens with the input bar at the bottom.
TEST_F(FriendRequestScreenTest, AHeightChangeBeforeTheScreenIsBuiltChangesNothing) {
    FriendRequestViewController unbuilt(
        ChatServices{client, *writer, *sender, DBManager::sharedDBManager(), folders, onScreen,
                     links, links, links},
        requests);
    HPGrowingTextView field(QRectF(0, 0, 198, 34));
    field.setDelegate(&unbuilt);
    field.setText(QStringLiteral("two\nlines"));
    EXPECT_FALSE(unbuilt.isViewLoaded());

    opened();
    const QRectF bar = screen->inputView()->frame();
    EXPECT_EQ(bar, QRectF(0, 372, 320, 44));
    EXPECT_EQ(screen->tableView()->frame().bottom(), bar.top());
}

// The top row's two buttons stretch only the middle of their pictures, so their rounded ends
// keep the shape they have on the one-to-one chat screen.
TEST_F(FriendRequestScreenTest, TheTopRowsButtonsKeepTheirRoundedEnds) {
    opened();
    const struct {
        const char* name;
        const char* picture;
    } buttons[] = {{"systemDialogueFriendInfo", "chattings_friendinfo_btn.png"},
                   {"systemDialogueEdit", "chattings_edit_btn.png"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = host->findChild<uikit::Button*>(b.name);
        ASSERT_NE(button, nullptr);
        const QSize size = button->size();
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            uikit::Image::named(b.picture).stretchableImage(12, 12).drawInRect(
                painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const QImage drawn = button->grab().toImage();
        int differing = 0;
        for (int x = 0; x < 12; ++x)  // the left end, where no title is drawn
            for (int y = 0; y < size.height(); ++y) {
                const QColor want = expected.pixelColor(x, y), got = drawn.pixelColor(x, y);
                differing += want.alpha() == 255 && (std::abs(want.red() - got.red()) > 24 ||
                                                     std::abs(want.blue() - got.blue()) > 24);
            }
        EXPECT_EQ(differing, 0);
    }
}

// A tap on a picture of the system dialogue opens the photo browser over the dialogue's pictures
// at that one, as the hub wires it.
TEST_F(FriendRequestScreenTest, APictureTappedOpensTheDialoguesPictures) {
    ChatSamples samples;
    systemContact();
    message(samples.picture("s1.jpg", QSize(80, 60)), kNow.addSecs(-500), 3, 1);
    message("between", kNow.addSecs(-400));
    const auto second =
        message(samples.picture("s2.jpg", QSize(80, 60), Qt::green), kNow.addSecs(-300), 3, 1);
    opened();
    links.onShowPictures = [this](uikit::NavigationController* navigation,
                                  const coredata::ConstObjectPtr& row) {
        PhotoScrollViewController::pushConversationPictures(navigation, client, db(), row);
    };
    screen->tableView()->layoutIfNeeded();
    // The newer picture is the lower of the two picture cells.
    ImageMessageCell* cell = nullptr;
    for (auto* shown : host->findChildren<ImageMessageCell*>())
        if (shown->isVisible() &&
            (!cell || shown->mapTo(host, QPoint()).y() > cell->mapTo(host, QPoint()).y()))
            cell = shown;
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->imageMessage_Buble(), Qt::LeftButton);
    auto* browser = qobject_cast<PhotoScrollViewController*>(navigation->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->photoCount(), 2);
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_EQ(browser->dataSource().messageAtIndex(1), second);
}

}  // namespace
