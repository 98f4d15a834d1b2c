/*
 * Opens the two people screens on a given navigation stack: each is built with the factory's
 * client, store, session and navigator, given the current network caption, and pushed with the tab
 * bar hidden. The online users screen needs nothing more. The wall also gets a QueryConditions
 * read from the standard user defaults, keyed by the account's own number and defaulting to its
 * own city.
 */
#include "Classes/People/PeopleScreenFactory.h"

#include "Classes/Navigation/PushHidingTabBar.h"
#include "Classes/Navigation/SessionLink.h"
#include "Classes/People/OnlineUserViewController.h"
#include "Classes/People/PhotoWellViewController.h"
#include "Classes/People/QueryConditions.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Label.h"

PeopleScreenFactory::PeopleScreenFactory(IXmppClient& client, StoreQueries store,
                                         SessionLink& session, Navigator& navigator)
    : client_(client), store_(store), session_(session), navigator_(navigator) {}

OnlineUserViewController* PeopleScreenFactory::openOnlineUsers(
    uikit::NavigationController* navigation, const QString& networkStatusText) {
    // The factory keeps no pointer to the screen: the pushed navigation holds it from here on, and
    // the caller gets it back only to send it later captions.
    auto* screen =
        new OnlineUserViewController(OnlineUserServices{client_, store_, session_, navigator_});
    screen->setNetworkStatusText(networkStatusText);
    pushHidingTabBar(navigation, screen);
    return screen;
}

PhotoWellViewController* PeopleScreenFactory::openPeopleWall(
    uikit::NavigationController* navigation, const QString& networkStatusText) {
    // The own province and city feed QueryConditions::load together with the phone number, so a
    // wall opened by another account starts from that account's conditions.
    const auto [ownProvince, city] = session_.ownCity();
    const QueryConditions conditions =
        QueryConditions::load(foundation::UserDefaults::standardUserDefaults(),
                              session_.selfPhoneNumber(), ownProvince, city);
    auto* screen = new PhotoWellViewController(
        PhotoWellServices{client_, store_, conditions, session_, navigator_});
    screen->setNetworkStatusText(networkStatusText);
    pushHidingTabBar(navigation, screen);
    return screen;
}
