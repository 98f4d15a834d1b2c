// The friends tab in the whole program's window against the local service: the 300-contact
// address book imports into its sections, the matching asks the service about its numbers, and
// each row offers what fits: add a registered user, chat with a friend, invite anyone else by an
// SMS that lands in the outbox; every row opens its user's address on the service, after a
// login from the login screen and after a start that logs in by itself; a friend accepted from
// the service's request is one after the next login too.
#include <gtest/gtest.h>

#include <QFile>
#include <QSaveFile>
#include <QTest>

#include <algorithm>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Calls/OnCallViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Friends/MyFriendsViewCell.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/Friends/SmsInvitation.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/messageui/MessageComposeViewController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TabBarController.h"
#include "tests/platform/messageui/OutboxFile.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138061");
const QString kPeerPhone = QStringLiteral("13800138062");
const QString kPassword = QStringLiteral("secret-friends-tab");
// Contacts filed first ("A"), so that the pass reaches them in its first ticks.
const QString kRegistered = QStringLiteral("13600136001");
const QString kUnregistered = QStringLiteral("13600136002");

QByteArray card(const QString& name, const QString& number) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() +
           "\r\nTEL;TYPE=CELL:" + number.toUtf8() + "\r\nEND:VCARD\r\n";
}

class FriendsTabService : public mireval::test::WindowAndPeerTest {
  protected:
    void TearDown() override { audio::AudioDevice::setCurrent(nullptr); }
    MyFriendsViewController* friendsTab() const {
        auto* navigation = qobject_cast<uikit::NavigationController*>(
            app.hub().tabBarController()->viewControllers().value(2));
        return navigation
                   ? qobject_cast<MyFriendsViewController*>(navigation->viewControllers().value(0))
                   : nullptr;
    }
    // The status of the address-book row of `number` (-1 when there is none).
    int statusOf(const QString& number) const {
        for (const auto& row : friendsTab()->shownRows())
            if (row->value("PhoneNumber").toString() == number)
                return row->value("RegisterStatus").toInt();
        return -1;
    }
    // Writes the phone's address book ahead of the window's start.
    static void writeContacts(const QByteArray& cards) {
        QSaveFile contacts(addressbook::AddressBook::filePath());
        ASSERT_TRUE(contacts.open(QIODevice::WriteOnly));
        contacts.write(cards);
        ASSERT_TRUE(contacts.commit());
    }
    // Opens the tab's address book, as the segmented control's left half does.
    void showAddressBook() {
        ASSERT_TRUE(app.tapText(QStringLiteral("通讯录")));  // the tab
        ASSERT_NE(friendsTab(), nullptr);
        uikit::SegmentedControl* segment = friendsTab()->segmentedControl();
        QTest::mouseClick(
            segment, Qt::LeftButton, {},
            segment->segmentRect(MyFriendsViewController::AddressBookSegment).center().toPoint());
        ASSERT_TRUE(friendsTab()->isShowAB());
    }
    // The screen on top of the friends tab's navigation.
    uikit::ViewController* topOfTab() const {
        return friendsTab()->navigationController()->topViewController();
    }
    QString jid(const QString& phone) const {
        return QString::fromStdString(service.jid(phone.toStdString()));
    }
    MyFriendsViewCell* cellOf(const QString& number) const {
        for (auto* cell : friendsTab()->tableView()->visibleCells())
            if (auto* shown = qobject_cast<MyFriendsViewCell*>(cell);
                shown && shown->detailTextLabel()->text() == number)
                return shown;
        return nullptr;
    }
};

TEST_F(FriendsTabService, TheAddressBookImportsIsMatchedAndOffersEachRowsAction) {
    ASSERT_TRUE(service.addAccount(kRegistered.toStdString(), "secret-registered"));
    // The phone's address book is there before the window starts.
    QFile fixture(MIREVAL_SOURCE_DIR "/tests/fixtures/addressbook/contacts.vcf");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    writeContacts(card("Aaron Able", kRegistered) + card("Abby Adams", kUnregistered) +
                  fixture.readAll());
    if (HasFatalFailure())
        return;

    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;
    showAddressBook();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return friendsTab()->shownRows().size() == 312; }))
        << friendsTab()->shownRows().size();
    const QStringList sections = friendsTab()->sectionIndexTitles(*friendsTab()->tableView());
    for (const char* initial : {"A", "L", "W", "Z"})
        EXPECT_TRUE(sections.contains(initial)) << sections.join(' ').toStdString();

    // The service answers the matching: the registered number can be added, the other invited.
    ASSERT_TRUE(waitFor([&] { return statusOf(kRegistered) == 3 && statusOf(kUnregistered) == 1; }))
        << statusOf(kRegistered) << " " << statusOf(kUnregistered);
    ASSERT_TRUE(waitFor([&] { return cellOf(kRegistered) && cellOf(kUnregistered); }));
    EXPECT_EQ(cellOf(kRegistered)->contactsStatus()->objectName(), "contactsAdd");
    EXPECT_EQ(cellOf(kUnregistered)->contactsStatus()->objectName(), "contactsInvite");
    // The segmented control is the bar's only heading: no tab name squeezed in beside it.
    EXPECT_EQ(friendsTab()->navigationController()->navigationBar()->drawnTitle().text, "");
    EXPECT_TRUE(app.screenshot("friends-tab-matched"));

    mireval::test::clearOutbox();
    QTest::mouseClick(cellOf(kUnregistered)->contactsStatus(), Qt::LeftButton);
    messageui::MessageComposeViewController* composer = app.hub().smsInvitation().composer();
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(waitFor([&] { return composer->view()->isVisible(); }));
    EXPECT_EQ(composer->recipients(), QStringList{kUnregistered});
    // The sheet speaks the window's language.
    for (const char* text : {"新信息", "发送", "取消"})
        EXPECT_NE(app.visibleText(QString::fromUtf8(text)), nullptr) << text;
    EXPECT_TRUE(app.screenshot("friends-tab-sms-sheet"));
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton, {},
                      composer->sendButton()->rect().center());
    EXPECT_TRUE(QString::fromUtf8(mireval::test::outboxContents()).contains("to " + kUnregistered));
}

// An address-book row of a registered user opens that user's profile, a friend's row calls the
// friend, and the friend's chat opens from the row's button and from a search hit, each at the
// user's address on the service: after a login from the login screen, and again after the next
// start has logged in by itself (its tabs were made before that login).
TEST_F(FriendsTabService, AddressBookRowsOpenTheirUsersAddressAfterEachWayOfLoggingIn) {
    ASSERT_TRUE(service.addAccount(kRegistered.toStdString(), "secret-registered"));
    const QString friendName = QStringLiteral("Abby Friend");
    writeContacts(card("Aaron Able", kRegistered) + card(friendName, kPeerPhone));
    if (HasFatalFailure())
        return;
    // The call's voice comes from and goes to files.
    const audio::AudioFormat format = audio::AudioFormat::call();
    ASSERT_TRUE(audio::WavFile::write(app.home() + "/microphone.wav", format,
                                      QByteArray(int(format.bytesPerSecond()), '\0')));
    audio::AudioDevice::setCurrent(std::make_unique<audio::FileAudioDevice>(
        app.home() + "/microphone.wav", app.home() + "/speaker"));

    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;
    // The peer asks with the mark that the window accepts by itself: they are friends.
    ASSERT_EQ(peer.client.AddFriend(jid(kOwnPhone).toUtf8().constData(), nullptr, 1), 0);
    const QString friendRow =
        "SELECT IsFriends FROM ContactsTable WHERE UserJid = '" + jid(kPeerPhone) + "'";
    const QString database = app.hub().session().folders().path() + "/mireval.sqlite";
    ASSERT_TRUE(
        waitFor([&] { return mireval::test::readRows(database, friendRow) == QStringList{"1"}; }));

    const auto chatOnTop = [&] {
        return qobject_cast<SingleChatViewController*>(topOfTab()) != nullptr;
    };
    for (const QString start : {"login-screen", "kept-login"}) {
        SCOPED_TRACE(start.toStdString());
        if (start == "kept-login") {
            // The next start logs in with the kept password; its tabs are made before that
            // login.
            ASSERT_TRUE(waitFor([&] { return QFile::exists(app.home() + "/UserInfo.plist"); }));
            app.quit();
            app.launch();
            ASSERT_TRUE(app.waitForTabBar());
        }
        showAddressBook();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] {
            return statusOf(kRegistered) == 3 && statusOf(kPeerPhone) == 2 && cellOf(kRegistered) &&
                   cellOf(kPeerPhone);
        })) << statusOf(kRegistered)
            << " " << statusOf(kPeerPhone);
        EXPECT_TRUE(app.screenshot("friends-tab-addresses-" + start));

        // The registered user's row: their profile.
        ASSERT_TRUE(app.tapText(QStringLiteral("Aaron Able")));
        auto* profile = qobject_cast<FriendsInfoViewController*>(topOfTab());
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->userJid(), jid(kRegistered));
        ASSERT_TRUE(app.tapBackButton());
        ASSERT_TRUE(waitFor([&] { return topOfTab() == friendsTab(); }));

        // The friend's row: a call to the friend, ended before it is answered.
        ASSERT_TRUE(app.tapText(friendName));
        auto* call = qobject_cast<OnCallViewController*>(
            app.hub().tabBarController()->modalViewController());
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->phoneNumber(), jid(kPeerPhone) + "/mv");
        ASSERT_TRUE(app.waitForWidget("callCancelButton"));
        EXPECT_TRUE(app.screenshot("friends-tab-call-" + start));
        ASSERT_TRUE(app.tap("callCancelButton"));
        ASSERT_TRUE(waitFor([&] {
            return app.hub().tabBarController()->modalViewController() == nullptr &&
                   !app.hub().session().callState().busy();
        }));

        // The friend's chat from the row's button.
        QTest::mouseClick(cellOf(kPeerPhone)->contactsStatus(), Qt::LeftButton);
        ASSERT_TRUE(waitFor(chatOnTop));
        auto* chat = qobject_cast<SingleChatViewController*>(topOfTab());
        EXPECT_EQ(chat->dialogueJid(), jid(kPeerPhone));
        ASSERT_TRUE(app.tapBackButton());
        ASSERT_TRUE(waitFor([&] { return topOfTab() == friendsTab(); }));

        // The friend's chat from a search hit.
        ASSERT_TRUE(app.search(friendName.left(4)));
        ASSERT_TRUE(waitFor([&] { return friendsTab()->shownRows().size() == 1; }));
        // (The call screen's name label, slid off the window, shows the same name.)
        QWidget* hitName = cellOf(kPeerPhone)->textLabel();
        QTest::mouseClick(hitName, Qt::LeftButton, {}, hitName->rect().center());
        ASSERT_TRUE(waitFor(chatOnTop));
        chat = qobject_cast<SingleChatViewController*>(topOfTab());
        EXPECT_EQ(chat->dialogueJid(), jid(kPeerPhone));
        EXPECT_TRUE(app.screenshot("friends-tab-search-chat-" + start));
        ASSERT_TRUE(app.tapBackButton());
        ASSERT_TRUE(waitFor([&] { return topOfTab() == friendsTab(); }));
    }
}

// A request the service's command line made for an account with no session (as its own client
// would have sent it), accepted in the system account's dialogue: the requester is a friend in the
// friends tab, and still is once the next start has logged in and read the roster again.
TEST_F(FriendsTabService, AFriendAcceptedFromTheServicesRequestIsStillOneAfterTheNextLogin) {
    const QString requester = QStringLiteral("13600136003");
    ASSERT_TRUE(service.addAccount(requester.toStdString(), "secret-requester"));
    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(service.admin(
                  {"--friend-request", requester.toStdString(), kOwnPhone.toStdString(), "hello"}),
              0)
        << service.log();
    const QString database = app.hub().session().folders().path() + "/mireval.sqlite";
    ASSERT_TRUE(waitFor([&] {
        return mireval::test::readRows(database, "SELECT RequesterJid FROM FriendRequestTable") ==
               QStringList{jid(requester)};
    }));
    ASSERT_TRUE(app.waitForText(QStringLiteral("10000")));
    ASSERT_TRUE(app.tapText(QStringLiteral("10000")));
    const QString accept = "acceptRequest_" + jid(requester);
    ASSERT_TRUE(app.waitForWidget(accept));
    EXPECT_TRUE(app.screenshot("friends-tab-service-request"));
    ASSERT_TRUE(app.tap(accept));
    const QString isFriend =
        "SELECT IsFriends FROM ContactsTable WHERE UserJid = '" + jid(requester) + "'";
    ASSERT_TRUE(
        waitFor([&] { return mireval::test::readRows(database, isFriend) == QStringList{"1"}; }));
    const auto shownAsFriend = [&] {
        const auto rows = friendsTab()->shownRows();
        return std::any_of(rows.begin(), rows.end(), [&](const coredata::ConstObjectPtr& row) {
            return row->value("UserJid").toString() == jid(requester);
        });
    };
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_TRUE(app.tapText(QStringLiteral("通讯录")));
    ASSERT_NE(friendsTab(), nullptr);
    ASSERT_TRUE(waitFor(shownAsFriend));

    // The next start logs in with the kept password and reads the roster again.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(app.home() + "/UserInfo.plist"); }));
    app.quit();
    bool rosterRead = false;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        HandlerRosterRecvNotification, nullptr, [&](const foundation::Notification& notice) {
            rosterRead |=
                notice.userInfo.value(NoteKey::NotifType).toInt() == RosterRecvHandler::Roster;
        });
    app.launch();
    ASSERT_TRUE(app.waitForTabBar());
    const bool read = waitFor([&] { return rosterRead; });
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(read);
    EXPECT_EQ(mireval::test::readRows(database, isFriend), QStringList{"1"});
    ASSERT_TRUE(app.tapText(QStringLiteral("通讯录")));
    ASSERT_NE(friendsTab(), nullptr);
    EXPECT_TRUE(waitFor(shownAsFriend));
    EXPECT_TRUE(app.screenshot("friends-tab-service-request-friend-after-login"));
}

}  // namespace
