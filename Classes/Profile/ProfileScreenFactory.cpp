/*
 * Builds each profile screen from the shared Parts and pushes it with pushHidingTabBar. The friend
 * screen gets the roster, request and navigator parts, while the own-profile screens get the
 * own-profile writer and folders. The own-profile screens differ only in the flags set before the
 * push. editOwnProfile reuses an own-profile screen already on the stack and makes a new one only
 * when there is none.
 */
#include "Classes/Profile/ProfileScreenFactory.h"

#include "Classes/Navigation/PushHidingTabBar.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"

ProfileScreenFactory::ProfileScreenFactory(Parts parts) : parts_(std::move(parts)) {}

FriendsInfoViewController* ProfileScreenFactory::showFriendInfo(
    uikit::NavigationController* navigation, const QString& jid, int friendShip) {
    // An empty address returns before any screen exists, so nothing is pushed and the caller gets
    // null.
    if (jid.isEmpty())
        return nullptr;
    auto* screen = new FriendsInfoViewController(
        FriendProfileServices{parts_.client, parts_.store, parts_.roster, parts_.requests,
                              parts_.session, parts_.navigator});
    screen->setUserJid(jid);
    screen->setFriendShip(friendShip);
    pushHidingTabBar(navigation, screen);
    return screen;
}

UserInfoViewController* ProfileScreenFactory::ownProfile() const {
    return new UserInfoViewController(ProfileServices{
        parts_.client, parts_.ownProfile, parts_.store, parts_.folders, parts_.session});
}

UserInfoViewController* ProfileScreenFactory::showOwnProfile(
    uikit::NavigationController* navigation) {
    auto* screen = ownProfile();
    // Viewing mode, marked as reached from settings, with no detail alert: the opposite flags from
    // pushOwnProfileEditor.
    screen->setIsEdit(false);
    screen->setPushFromSettingView(true);
    screen->setShowDetailInfoAlert(false);
    pushHidingTabBar(navigation, screen);
    return screen;
}

void ProfileScreenFactory::editOwnProfile(uikit::NavigationController* navigation) {
    // Any UserInfoViewController counts, whether it was pushed to be seen or to be edited; the
    // first one the stack lists is popped to, and every screen above it goes.
    for (uikit::ViewController* screen : navigation->viewControllers()) {
        if (qobject_cast<UserInfoViewController*>(screen)) {
            navigation->popToViewController(screen, true);
            return;
        }
    }
    // No own-profile screen is on the stack, so a new editor is pushed with the detail alert on.
    pushOwnProfileEditor(navigation, true);
}

UserInfoViewController* ProfileScreenFactory::pushOwnProfileEditor(
    uikit::NavigationController* navigation, bool showDetailInfoAlert) {
    auto* screen = ownProfile();
    screen->setIsEdit(true);
    screen->setPushFromSettingView(false);
    screen->setShowDetailInfoAlert(showDetailInfoAlert);
    // With the back button hidden, the bar offers no way back to the screen below.
    screen->navigationItem()->setHidesBackButton(true);
    pushHidingTabBar(navigation, screen);
    return screen;
}

void ProfileScreenFactory::showPictures(uikit::NavigationController* navigation,
                                        const coredata::ConstObjectPtr& message) {
    // Only the client and the store reach the photo viewer; the other parts are not handed on.
    PhotoScrollViewController::pushConversationPictures(navigation, parts_.client, parts_.store,
                                                        message);
}
