/*
 * Drives the app delegate end to end against a local messaging service. The test registers two
 * accounts on that service, points the saved server list and certificate at it, launches the hub
 * and logs in as the first account. It then calls the session's registration query, friend request
 * and logout directly, and checks what the hub shows in response: the loading HUD text, the
 * selected tab, the top screen of a navigation stack, a stored contact row, an alert and
 * screenshots. The roster screens' callbacks are replaced by lambdas that append to a string list,
 * so the test sees which action the hub triggered and for which number. Every later step relies on
 * the online login reached first.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTest>

#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/App/HubRosterHost.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "tests/support/LocalService.h"
#include "tests/support/ui/Screenshot.h"

namespace {

const QString kPhone = QStringLiteral("13800138011");
const QString kFriend = QStringLiteral("13900139011");
// Never added as an account on the service, so the registration query for this number leads to the
// invitation alert instead of a chat.
const QString kStranger = QStringLiteral("13700137011");
// Upper bound for each polling wait, 30 seconds, long enough for a round trip to the local
// service.
constexpr int kWaitMilliseconds = 30000;

QString localized(const char* key) {
    // The resource path is set before every lookup, so the strings compared in the test come from
    // the build's resource folder.
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    return foundation::Bundle::mainBundle().localizedString(key);
}

// Returns the first child alert of the window that is currently showing, or null; the waits below
// poll it until an answer arrives.
uikit::AlertView* shownAlert(uikit::Window* window) {
    for (auto* alert : window->findChildren<uikit::AlertView*>())
        if (alert->isShowing())
            return alert;
    return nullptr;
}

// The hub, logged in to the local service, asks whether numbers are registered for the search
// bar: a registered number becomes a contact and its chat opens on the first tab; another is
// offered an SMS invitation, which the friends tab sends.
TEST(RosterWriterHubTest, SearchBarAnswersOpenTheChatOrOfferAnInvitation) {
    mireval::test::LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount(kPhone.toStdString(), "secret1"));
    ASSERT_TRUE(service.addAccount(kFriend.toStdString(), "secret2"));
    const QString address = QString::fromStdString(service.address());
    // Stores a timestamp and the local service's address in the documents folder before the hub is
    // created.
    ASSERT_TRUE(foundation::PropertyList::writeFile(
        foundation::DocumentsFolder::pathFor(ServerList::FileName),
        QVariantList{QDateTime::currentDateTime(), address}));
    ASSERT_TRUE(ServiceCertificate().copyFrom(QString::fromStdString(service.certificatePath())));
    // Called only to set the resource path before the hub launches; the returned string is
    // discarded.
    localized("AppName");

    MirevalAppDelegate hub;
    uikit::Application application{&hub};
    // The process's one client outlives the hub: its session ends with the test, as a
    // program's ends with its process, and leaves no login to the tests after it.
    const auto endSession = qScopeGuard([] { ixmppClient->Logout(); });
    ASSERT_TRUE(hub.didFinishLaunching(application));
    QStringList screens;
    // Replaces the invite action with a recorder, so no real SMS screen opens and the number it
    // received can be checked.
    hub.rosterScreens().sendSMSInviteFriends = [&](const QString& number) {
        screens << "invite " + number;
    };
    hub.session().setPendingPassword(kPhone, "secret1");
    hub.session().userLoginWithPhoneNumber(kPhone, 0);
    hub.session().login(address, QString(), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return hub.session().currNetworkStatus() == Session::Online; }, kWaitMilliseconds))
        << service.log();
    // Starts on a tab other than the first, so the switch to tab 0 when the chat opens is visible.
    hub.tabBarController()->setSelectedIndex(2);

    hub.session().queryUserIsRegist(kFriend, 2);
    // The HUD is already up when the query call returns, before any answer from the service.
    ASSERT_NE(hub.loadingPanel().hud(), nullptr);
    EXPECT_EQ(hub.loadingPanel().hud()->labelText(), localized("QueryUser"));
    // The registered number's chat opens over the conversation list.
    const auto openChat = [&]() -> SingleChatViewController* {
        // Both links are checked for null because this lambda is polled while the chat screen may
        // not exist yet.
        auto* list = hub.dialogueList();
        auto* navigation = list != nullptr ? list->navigationController() : nullptr;
        return navigation != nullptr
                   ? qobject_cast<SingleChatViewController*>(navigation->topViewController())
                   : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return openChat() != nullptr; }, kWaitMilliseconds))
        << service.log();
    // Chat addresses are the phone number joined to the session's server name with an at sign.
    EXPECT_EQ(openChat()->dialogueJid(), kFriend + "@" + hub.session().serverName());
    EXPECT_EQ(hub.tabBarController()->selectedIndex(), 0);
    EXPECT_EQ(hub.loadingPanel().hud(), nullptr);
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    // Exactly one contact row must exist for the friend, and it must be flagged as a recent
    // contact.
    ASSERT_TRUE(DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
        ContactsTable::EntityName,
        coredata::Predicate::format("UserJid==%@", {kFriend + "@" + hub.session().serverName()}),
        rows, error));
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_TRUE(std::static_pointer_cast<ContactsTable>(rows->front())->RecentContacts());

    // Cleared so the comparison after the button click sees only the invitation entry.
    screens.clear();
    hub.session().queryUserIsRegist(kStranger, 2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownAlert(hub.window()) != nullptr; }, kWaitMilliseconds))
        << service.log();
    uikit::AlertView* alert = shownAlert(hub.window());
    EXPECT_EQ(alert->tag(), HubRosterHost::InviteAlertTag);
    EXPECT_EQ(alert->message(), localized("AlertMsg_InviteFriends"));
    EXPECT_TRUE(mireval::test::screenshotShows(hub.window(), "hub_invite_alert", {alert}));
    // Pressing the button at index 1 is what calls the recorded invite action with the stranger's
    // number.
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
    EXPECT_EQ(screens, QStringList{"invite " + kStranger});

    // A friend request from the address-book matching; the friendship's arrival shows a check
    // mark on the panel and tells the friends tab.
    hub.rosterScreens().updateFriendshipStatus = [&](const QString& number) {
        screens << "friendship " + number;
    };
    hub.session().addAsFriends(kFriend, 0);
    ASSERT_NE(hub.loadingPanel().hud(), nullptr);
    EXPECT_EQ(hub.loadingPanel().hud()->labelText(), localized("AddFriendsSent"));
    // The roster notification is posted by hand with a type and an address, so the friendship
    // arrives without a second client logging in.
    foundation::NotificationCenter::defaultCenter().post(
        HandlerRosterRecvNotification, nullptr,
        {{"NotifType", 3}, {"jid", kFriend + "@" + hub.session().serverName()}});
    // Checked right after the post, which shows the hub handles the notification before the post
    // call returns.
    EXPECT_EQ(screens.last(), "friendship " + kFriend);
    ASSERT_NE(hub.loadingPanel().hud(), nullptr);
    EXPECT_EQ(hub.loadingPanel().hud()->labelText(), localized("AddFriendSuccess"));
    EXPECT_EQ(hub.loadingPanel().hud()->mode(), ProgressHUD::CustomView);
    EXPECT_NE(hub.loadingPanel().hud()->customView(), nullptr);
    EXPECT_TRUE(mireval::test::screenshotShows(hub.window(), "hub_friend_added",
                                               {hub.loadingPanel().hud()}));

    // The add-friend screens' answer for a registered number opens that user's profile over
    // the tab on screen.
    hub.session().queryUserIsRegist(kFriend, 3);
    // Looks at the navigation stack of whichever tab is selected, since the profile opens over the
    // tab on screen.
    const auto profile = [&]() -> FriendsInfoViewController* {
        auto* navigation = qobject_cast<uikit::NavigationController*>(
            hub.tabBarController()->selectedViewController());
        return navigation
                   ? qobject_cast<FriendsInfoViewController*>(navigation->topViewController())
                   : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile() != nullptr; }, kWaitMilliseconds))
        << service.log();
    EXPECT_EQ(profile()->userJid(), kFriend + "@" + hub.session().serverName());
    // Logs out explicitly at the end; the scope guard still logs the shared client out if an
    // assertion returns early.
    hub.session().logout();
}

}  // namespace
