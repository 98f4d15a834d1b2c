#pragma once

#include <QSet>
#include <QString>

#include "Classes/Friends/AddFriendViewController.h"

class BlackListViewController;
class ContactsWriter;
class IXmppClient;
class Navigator;
class RosterWriter;
class SessionLink;
namespace uikit {
class NavigationController;
}  // namespace uikit

// Makes the screens that add and block friends: the add-by-number screen and the black list,
// each on the navigation it is given (which must not be null), and hands the dial pad what the
// add-by-number screen is handed. Main thread only.
class FriendScreenFactory {
  public:
    // All of it outlives the factory; `typedInFull` holds the numbers the user typed in full.
    FriendScreenFactory(IXmppClient& client, StoreQueries store, RosterWriter& roster,
                        ContactsWriter& contacts, QSet<QString>& typedInFull, SessionLink& session,
                        Navigator& navigator);

    BlackListViewController* showBlackList(uikit::NavigationController* navigation);
    AddFriendViewController* openAddFriend(uikit::NavigationController* navigation);
    // What the add-by-number screen and the dial pad are handed.
    AddFriendServices addFriendServices() const;

  private:
    IXmppClient& client_;
    StoreQueries store_;
    RosterWriter& roster_;
    ContactsWriter& contacts_;
    QSet<QString>& typedInFull_;
    SessionLink& session_;
    Navigator& navigator_;
};
