#pragma once

#include "Classes/Store/StoreQueries.h"

class IXmppClient;
class Navigator;
class OnlineUserViewController;
class PhotoWellViewController;
class SessionLink;
namespace uikit {
class NavigationController;
}  // namespace uikit

// Makes the screens of the people found: the online users list and the people wall, on the
// navigation it is given (which must not be null). Main thread only.
class PeopleScreenFactory {
  public:
    // All of it outlives the factory.
    PeopleScreenFactory(IXmppClient& client, StoreQueries store, SessionLink& session,
                        Navigator& navigator);

    // Each shows the network's state as `networkStatusText` until told another.
    OnlineUserViewController* openOnlineUsers(uikit::NavigationController* navigation,
                                              const QString& networkStatusText);
    // The wall starts from the account's stored search conditions.
    PhotoWellViewController* openPeopleWall(uikit::NavigationController* navigation,
                                            const QString& networkStatusText);

  private:
    IXmppClient& client_;
    StoreQueries store_;
    SessionLink& session_;
    Navigator& navigator_;
};
