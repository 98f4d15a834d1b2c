/*
 * Keeps references to the shared services, and a copy of the store queries, and builds each
 * screen's service bundle from them when that screen is made. The black list and the add-by-number
 * screen are each pushed on the given navigation with pushHidingTabBar and returned to the caller.
 */
#include "Classes/Friends/FriendScreenFactory.h"

#include "Classes/Friends/BlackListViewController.h"
#include "Classes/Navigation/PushHidingTabBar.h"
#include "Classes/Navigation/SessionLink.h"

FriendScreenFactory::FriendScreenFactory(IXmppClient& client, StoreQueries store,
                                         RosterWriter& roster, ContactsWriter& contacts,
                                         QSet<QString>& typedInFull, SessionLink& session,
                                         Navigator& navigator)
    : client_(client),
      store_(store),
      roster_(roster),
      contacts_(contacts),
      typedInFull_(typedInFull),
      session_(session),
      navigator_(navigator) {}

BlackListViewController* FriendScreenFactory::showBlackList(
    uikit::NavigationController* navigation) {
    // Each screen gets a fresh bundle: the references are shared, and the store queries are copied
    // into it.
    auto* screen = new BlackListViewController(
        BlackListServices{client_, store_, roster_, session_, navigator_});
    pushHidingTabBar(navigation, screen);
    return screen;
}

AddFriendViewController* FriendScreenFactory::openAddFriend(
    uikit::NavigationController* navigation) {
    auto* screen = new AddFriendViewController(addFriendServices());
    pushHidingTabBar(navigation, screen);
    return screen;
}

AddFriendServices FriendScreenFactory::addFriendServices() const {
    // openAddFriend passes this same bundle, so the dial pad and the screen record typed numbers
    // in one shared set.
    return AddFriendServices{store_, contacts_, typedInFull_, session_, navigator_};
}
