#pragma once

#include <QString>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/ManagedObject.h"

class AccountFolders;
class FriendRequestWriter;
class FriendsInfoViewController;
class IXmppClient;
class Navigator;
class OwnProfileWriter;
class RosterWriter;
class SessionLink;
class UserInfoViewController;
namespace uikit {
class NavigationController;
}  // namespace uikit

// Makes the profile screens from what it is handed: another user's profile, the own profile to
// see or edit, and the photo viewer over a conversation's pictures. Each goes on the navigation
// it is given (which must not be null). Main thread only.
class ProfileScreenFactory {
  public:
    // What the profile screens are handed; all of it outlives the factory.
    struct Parts {
        IXmppClient& client;
        StoreQueries store;
        RosterWriter& roster;
        FriendRequestWriter& requests;
        OwnProfileWriter& ownProfile;
        const AccountFolders& folders;
        SessionLink& session;
        Navigator& navigator;
    };

    explicit ProfileScreenFactory(Parts parts);

    // The profile of `jid`, opened with the relation `friendShip` (Navigator::FriendShip); null
    // without an address.
    FriendsInfoViewController* showFriendInfo(uikit::NavigationController* navigation,
                                              const QString& jid, int friendShip);
    // The own profile, to be seen.
    UserInfoViewController* showOwnProfile(uikit::NavigationController* navigation);
    // The own profile's editor: the one on `navigation`'s stack, else a new one that asks the
    // user to fill in the profile.
    void editOwnProfile(uikit::NavigationController* navigation);
    // A new editor of the own profile, with no way back (`showDetailInfoAlert`: ask for the
    // details first), as a new account is shown it.
    UserInfoViewController* pushOwnProfileEditor(uikit::NavigationController* navigation,
                                                 bool showDetailInfoAlert);
    // The photo viewer over the picture messages of `message`'s conversation, opened at it.
    void showPictures(uikit::NavigationController* navigation,
                      const coredata::ConstObjectPtr& message);

  private:
    UserInfoViewController* ownProfile() const;

    Parts parts_;
};
