// The hub logged in against the local service while a second user, a core in a process of its
// own, talks to it: every event lands in the real database file in one save, and the did-save
// notice comes after the commit (a separate connection already reads the rows then).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/FriendRequestViewController.h"
#include "Classes/Rooms/RoomInvitationAlert.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/Window.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "tests/support/LocalService.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/PeerProcess.h"

namespace {

using mireval::test::LocalService;
using mireval::test::readRows;

constexpr int kWaitMilliseconds = 30000;
const QString kHubPhone = QStringLiteral("13800138001");
const QString kPeerPhone = QStringLiteral("13800138002");
const QString kPassword = QStringLiteral("secret-e2e");

bool waitFor(const std::function<bool()>& condition, int milliseconds = kWaitMilliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

QString docs(const QString& name) {
    return foundation::DocumentsFolder::pathFor(name);
}

std::string text(const QStringList& rows) {
    return rows.join("; ").toStdString();
}

// What the database file holds at each did-save notice, read by a connection of its own: rows
// seen there were committed before the screens could hear of them.
class SavedRows {
  public:
    explicit SavedRows(QString select) : select_(std::move(select)) {
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            coredata::ManagedObjectContext::DidSaveNotification, nullptr,
            [this](const foundation::Notification&) {
                if (!path.isEmpty())
                    atSaves.append(readRows(path, select_));
            });
    }
    ~SavedRows() { foundation::NotificationCenter::defaultCenter().removeObserver(token_); }
    SavedRows(const SavedRows&) = delete;
    SavedRows& operator=(const SavedRows&) = delete;

    // Waits for a notice at which the rows were exactly `rows`.
    bool waitForNoticeWith(const QStringList& rows) {
        return waitFor([&] { return atSaves.contains(rows); });
    }
    QStringList now() const { return readRows(path, select_); }
    QString describe() const {
        QString text;
        for (const QStringList& rows : atSaves)
            text += "\n  at a notice: [" + rows.join("; ") + "]";
        return text + "\n  now: [" + now().join("; ") + "]";
    }

    QString path;
    QList<QStringList> atSaves;

  private:
    QString select_;
    foundation::NotificationCenter::Token token_ = 0;
};

// The second user: mireval_test_peer in a process of its own, given commands through a file.
class Peer {
  public:
    // Starts the peer's process, which logs in as `phone`; true once it said so.
    bool logIn(const LocalService& service, const QString& phone) {
        return process_.start({MIREVAL_TEST_PEER, service.jid(phone.toStdString()),
                               kPassword.toStdString(), service.certificatePath(),
                               process_.commandFile()}) &&
               waitFor([&] {
                   return process_.said().contains("ready") ||
                          process_.said().contains("login-failed");
               }) &&
               process_.said().contains("ready");
    }
    // Ends the peer's session and logs it in again (after an account switch changed).
    bool logInAgain(const LocalService& service, const QString& phone) {
        process_.run("quit");
        process_.waitForExit(kWaitMilliseconds);
        const int from = process_.mark();
        return process_.start({MIREVAL_TEST_PEER, service.jid(phone.toStdString()),
                               kPassword.toStdString(), service.certificatePath(),
                               process_.commandFile()}) &&
               !process_.waitForLine("ready", from, kWaitMilliseconds).isEmpty();
    }
    void command(const QString& line) { ASSERT_TRUE(process_.command(line)); }
    // Waits for an output line starting with `prefix` and returns it ("" on time-out).
    QString waitForLine(const QString& prefix, int milliseconds = kWaitMilliseconds) const {
        return process_.waitForLine(prefix, 0, milliseconds);
    }
    QString log() const { return process_.log(); }

  private:
    mireval::test::PeerProcess process_{"c12-peer"};
};

class DatabaseWritersRoads : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kHubPhone.toStdString(), kPassword.toStdString()));
        ASSERT_TRUE(service.addAccount(kPeerPhone.toStdString(), kPassword.toStdString()));
        ASSERT_TRUE(service.setNickname(kPeerPhone.toStdString(), "Peer"));
        logInAsReturningUser();
        ASSERT_TRUE(waitFor([&] { return hub.session().currNetworkStatus() == Session::Online; }))
            << service.log();
        ASSERT_EQ(hub.session().folders().path(), docs(HandPhoneNumber::stringMD5(kHubPhone)));
        databasePath = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
        for (SavedRows* rows : {&messages, &contacts, &rooms, &requests})
            rows->path = databasePath;
        ASSERT_TRUE(peer.logIn(service, kPeerPhone)) << describe();
    }
    // The process's one client outlives the hub: its session ends with the test, as a
    // program's ends with its process, and leaves no login to the tests after it.
    void TearDown() override { ixmppClient->Logout(); }

    // The documents folder of a user who logged in here before: the hub logs in at launch.
    void logInAsReturningUser() {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        for (const QString& name : QDir(foundation::DocumentsFolder::path())
                                       .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            QFileInfo(docs(name)).isDir() ? QDir(docs(name)).removeRecursively()
                                          : QFile::remove(docs(name));
        DBManager::sharedDBManager().setStoreFolder({});
        DBManager::sharedDBManager().resetDBManager();
        const QString address = QString::fromStdString(service.address());
        ASSERT_TRUE(foundation::PropertyList::writeFile(
            docs(ServerList::FileName),
            QVariantList{QDateTime::currentDateTime(), address, address, address}));
        ASSERT_TRUE(
            ServiceCertificate().copyFrom(QString::fromStdString(service.certificatePath())));
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        defaults.setObject("AlreadyUse", true);
        defaults.setObject("CurrentView", QStringLiteral("TabBarController"));
        defaults.setObject("SelfPhoneNumber", kHubPhone);
        ASSERT_TRUE(foundation::PropertyList::writeFile(
            docs("UserInfo.plist"), QVariantMap{{"PhoneNumber", kHubPhone}, {"NickName", "Hub"}}));
        std::optional<int> error;
        ASSERT_TRUE(KeychainUtils::storeUsername(kHubPhone, kPassword, "Mireval", true, error));
        ASSERT_TRUE(hub.didFinishLaunching(application));
    }

    QString jid(const QString& phone) const {
        return QString::fromStdString(service.jid(phone.toStdString()));
    }
    std::string describe() const {
        return ("messages:" + messages.describe() + "\ncontacts:" + contacts.describe() +
                "\nrooms:" + rooms.describe() + "\nrequests:" + requests.describe() + "\npeer:\n" +
                peer.log())
                   .toStdString() +
               "\nservice:\n" + service.log();
    }

    LocalService service;
    MirevalAppDelegate hub;
    uikit::Application application{&hub};
    Peer peer;
    QString databasePath;
    SavedRows messages{
        "SELECT UserJid, ifnull(RoomJid, ''), MessageFrom, FromChatRoom, MessageText, "
        "MessageType, MessageStatus FROM MessageTabel ORDER BY Z_PK"};
    SavedRows contacts{
        "SELECT UserJid, ifnull(LastMessage, '') FROM ContactsTable "
        "WHERE UserJid != '10000' ORDER BY Z_PK"};
    SavedRows rooms{
        "SELECT RoomJid, ifnull(LastMessage, ''), NewMessageCount FROM ChatRoomTable "
        "ORDER BY Z_PK"};
    SavedRows requests{
        "SELECT RequesterJid, ifnull(RequestMsg, ''), Status FROM FriendRequestTable "
        "ORDER BY Z_PK"};
};

TEST_F(DatabaseWritersRoads, ATextFromThePeerIsStoredOnceWithItsContact) {
    peer.command("text " + jid(kHubPhone) + " hello hub");
    const QString row = jid(kPeerPhone) + "||0|0|hello hub|0|5";
    EXPECT_TRUE(messages.waitForNoticeWith({row})) << describe();
    EXPECT_TRUE(contacts.waitForNoticeWith({jid(kPeerPhone) + "|hello hub"})) << describe();
    ASSERT_FALSE(peer.waitForLine("acked " + jid(kHubPhone) + " hello hub").isEmpty());
    EXPECT_EQ(text(messages.now()), text({row}));
}

// The hub's receipt never reaches the peer, whose core (without acks from the service) sends the
// text again twice and then gives up: the hub keeps one row. A later text, stored after the
// copies were handled, tells when to look.
TEST_F(DatabaseWritersRoads, ATextSentAgainForALostReceiptIsStoredOnce) {
    ASSERT_TRUE(service.setFlag(kHubPhone.toStdString(), "lose_receipts", true));
    ASSERT_TRUE(service.setFlag(kPeerPhone.toStdString(), "no_acks", true));
    ASSERT_TRUE(peer.logInAgain(service, kPeerPhone)) << describe();
    peer.command("text " + jid(kHubPhone) + " only once");
    ASSERT_FALSE(peer.waitForLine("failed " + jid(kHubPhone) + " only once", 3 * kWaitMilliseconds)
                     .isEmpty())
        << describe();
    peer.command("text " + jid(kHubPhone) + " the next text");
    const QString row = jid(kPeerPhone) + "||0|0|%1|0|5";
    ASSERT_TRUE(waitFor([&] { return messages.now().contains(row.arg("the next text")); }))
        << describe();
    EXPECT_EQ(text(messages.now()), text({row.arg("only once"), row.arg("the next text")}))
        << describe();
}

// With the peer's chat on screen, the chat hears of a text once the file holds its row.
TEST_F(DatabaseWritersRoads, TheOpenChatIsToldOfATextAfterItsCommit) {
    hub.session().conversationOnScreen().show(jid(kPeerPhone));
    QList<QStringList> rowsWhenTold;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        UpDateMessageNotification, nullptr,
        [&](const foundation::Notification&) { rowsWhenTold << messages.now(); });
    peer.command("text " + jid(kHubPhone) + " are you there");
    const QString row = jid(kPeerPhone) + "||0|0|are you there|0|5";
    EXPECT_TRUE(waitFor([&] { return !rowsWhenTold.isEmpty(); })) << describe();
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
    hub.session().conversationOnScreen().clear();
    ASSERT_EQ(rowsWhenTold.size(), 1) << describe();
    EXPECT_EQ(text(rowsWhenTold.first()), text({row}));
}

// The chat screen stores a text as pending and sends it; the peer's receipt marks that row,
// and only that one, though an older row holds the same text.
TEST_F(DatabaseWritersRoads, TheReceiptOfASentTextMarksOnlyItsOwnRow) {
    auto& db = DBManager::sharedDBManager();
    for (int status : {4, 0})
        db.insertNewRecodeToTable("MessageTabel", {{"UserJid", jid(kPeerPhone)},
                                                   {"MessageFrom", true},
                                                   {"FromChatRoom", false},
                                                   {"MessageText", "see you"},
                                                   {"MessageType", 0},
                                                   {"MessageStatus", status},
                                                   {"SendTime", QDateTime::currentDateTime()}});
    coredata::Error error;
    ASSERT_TRUE(db.objectContext()->save(&error)) << error.message.toStdString();
    const QString mine = jid(kPeerPhone) + "||1|0|see you|0|";
    ASSERT_EQ(text(messages.now()), text({mine + "4", mine + "0"}));

    ASSERT_EQ(ixmppClient->SendChatText(jid(kPeerPhone).toUtf8().constData(), "see you"), 0);
    ASSERT_FALSE(peer.waitForLine("message " + jid(kHubPhone) + " see you").isEmpty())
        << describe();
    // Acknowledged while the peer is not known to be online: the first of the acknowledged
    // states.
    EXPECT_TRUE(messages.waitForNoticeWith({mine + "4", mine + "1"})) << describe();
    EXPECT_EQ(text(messages.now()), text({mine + "4", mine + "1"}));
}

TEST_F(DatabaseWritersRoads, ARoomTextIsStoredUnderTheRoomTheHubWasInvitedTo) {
    peer.command("room-create");
    const QString room = peer.waitForLine("created-name ").section(' ', 1);
    ASSERT_FALSE(room.isEmpty()) << describe();
    ASSERT_FALSE(peer.waitForLine("created " + room).isEmpty()) << describe();
    peer.command("invite " + room + " " + jid(kHubPhone));
    // The hub asks; nothing is stored before the answer. Joined, it keeps the room.
    uikit::AlertView* asked = nullptr;
    ASSERT_TRUE(waitFor([&] {
        asked = hub.window()->findChild<uikit::AlertView*>("roomInvitation_" + room);
        return asked != nullptr && asked->isShowing();
    })) << describe();
    EXPECT_TRUE(rooms.now().empty());
    QTest::mouseClick(asked->buttonAtIndex(RoomInvitationAlert::JoinButton), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return rooms.now().size() == 1; })) << describe();
    const QString roomJid = rooms.now().first().section('|', 0, 0);
    EXPECT_TRUE(roomJid.startsWith(room)) << describe();
    ASSERT_FALSE(peer.waitForLine("status " + room + " " + kHubPhone + " 0").isEmpty())
        << describe();

    peer.command("room-text " + room + " hello room");
    EXPECT_TRUE(waitFor([&] {
        return !messages.atSaves.isEmpty() && messages.atSaves.last().size() == 1 &&
               messages.atSaves.last().first().startsWith(kPeerPhone + "|" + roomJid +
                                                          "|0|1|hello room|0|");
    })) << describe();
    EXPECT_EQ(text(messages.now()), text({kPeerPhone + "|" + roomJid + "|0|1|hello room|0|"}))
        << describe();
    EXPECT_TRUE(rooms.waitForNoticeWith({roomJid + "|hello room|1"})) << describe();
}

TEST_F(DatabaseWritersRoads, AFriendRequestIsKeptOpenAndCounted) {
    // The system contact, as a first system text leaves it, carries the request counter.
    auto& db = DBManager::sharedDBManager();
    db.insertNewRecodeToTable("ContactsTable", {{"UserJid", "10000"}, {"NewMessageCount", 0}});
    coredata::Error error;
    ASSERT_TRUE(db.objectContext()->save(&error)) << error.message.toStdString();

    peer.command("friend " + jid(kHubPhone));
    EXPECT_TRUE(requests.waitForNoticeWith({jid(kPeerPhone) + "||0"})) << describe();
    EXPECT_EQ(text(requests.now()), text({jid(kPeerPhone) + "||0"}));
    const QStringList counter =
        readRows(databasePath,
                 "SELECT NewMessageCount, ifnull(LastMessage, '') FROM ContactsTable "
                 "WHERE UserJid = '10000'");
    EXPECT_EQ(
        text(counter),
        text({"1|1" + foundation::Bundle::mainBundle().localizedString("FriendsRquestTotal")}))
        << describe();
}

// A real request from the second user appears in the system dialogue, opened from the
// conversation list; accepting it there makes both sides friends through the service.
TEST_F(DatabaseWritersRoads, AcceptingAPeersRequestInTheSystemDialogueMakesBothFriends) {
    auto& db = DBManager::sharedDBManager();
    db.insertNewRecodeToTable("ContactsTable", {{"UserJid", "10000"}, {"NewMessageCount", 0}});
    coredata::Error error;
    ASSERT_TRUE(db.objectContext()->save(&error)) << error.message.toStdString();
    peer.command("friend " + jid(kHubPhone));
    ASSERT_TRUE(requests.waitForNoticeWith({jid(kPeerPhone) + "||0"})) << describe();

    DialogueViewController* list = hub.dialogueList();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->rows().empty());
    ASSERT_EQ(list->rows().front()->value("UserJid").toString(), "10000");
    list->didSelectRow(*list->tableView(), {0, 0});
    auto* screen = qobject_cast<FriendRequestViewController*>(
        list->navigationController()->topViewController());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->rows().size(), 1);

    // What the screen's panel says once the screen heard of the friendship.
    std::optional<QString> hudAtFriendship;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        HandlerRosterRecvNotification, nullptr, [&](const foundation::Notification& notice) {
            if (notice.userInfo.value("NotifType").toInt() == 3 && screen->waitingView())
                hudAtFriendship = screen->waitingView()->labelText();
        });
    const QString accept = "acceptRequest_" + jid(kPeerPhone);
    uikit::Button* button = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (button = screen->view()->findChild<uikit::Button*>(accept)); }));
    QTest::mouseClick(button, Qt::LeftButton);

    EXPECT_FALSE(peer.waitForLine("added " + jid(kHubPhone)).isEmpty()) << describe();
    EXPECT_TRUE(requests.waitForNoticeWith({jid(kPeerPhone) + "||2"})) << describe();
    EXPECT_TRUE(waitFor([&] {
        return readRows(databasePath, "SELECT IsFriends FROM ContactsTable WHERE UserJid = '" +
                                          jid(kPeerPhone) + "'") == QStringList{"1"};
    })) << describe();
    EXPECT_TRUE(waitFor([&] { return hudAtFriendship.has_value(); })) << describe();
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(hudAtFriendship.value_or("none"),
              foundation::Bundle::mainBundle().localizedString("AddFriendSuccess"));
}

}  // namespace
