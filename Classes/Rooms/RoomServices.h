#pragma once

#include <QSet>
#include <QString>

#include <functional>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/ManagedObject.h"

class AccountFolders;
class ConversationListWriter;
class IXmppClient;
class RoomRowsWriter;
namespace uikit {
class NavigationController;
}

// What the hub hands the room list, the friend picker and the member list.
struct RoomServices {
    IXmppClient& client;
    StoreQueries store;
    // Where the account keeps the rooms' small files.
    const AccountFolders& folders;
    RoomRowsWriter& writer;
    ConversationListWriter& conversations;
    QString selfPhoneNumber;
    // The rooms joined locally (city and topic rooms): a joined address is added.
    QSet<QString>& joinLocalRoomJids;
    // The client was not connected: the hub logs in again.
    std::function<void()> loginAgain;

    // Where the screens lead; each may be empty while its screen does not exist.
    // The private room chat of `roomJid` under `title`, pushed on `navigation`.
    std::function<void(uikit::NavigationController* navigation, const QString& roomJid,
                       const QString& title)>
        openRoom;
    // A city or topic room just joined, pushed on `navigation`: its address, province (may be
    // empty) and title, and whether its screen may switch to another city; cityAdded tells the
    // room list of a city the screen switched to that the recent-cities file did not hold (empty
    // for a topic room).
    struct CityRoom {
        QString roomJid;
        QString province;
        QString title;
        bool canSwitchChatRoom = false;
        std::function<void(const QString& title)> cityAdded;
    };
    std::function<void(uikit::NavigationController* navigation, const CityRoom& room)> openCityRoom;
    // The own profile editor, pushed on `navigation` so that the user fills in a city.
    std::function<void(uikit::NavigationController* navigation)> editOwnProfile;
    // The conversation list learns of a room the user created, of a topic room row made, and of
    // a room row about to be deleted.
    std::function<void(const coredata::ManagedObjectPtr& room)> roomCreated;
    std::function<void(const coredata::ManagedObjectPtr& room)> topicRoomAdded;
    std::function<void(const coredata::ManagedObjectPtr& room)> roomRemoved;
    // Counts the unread messages again (a room left takes its unread ones with it).
    std::function<void()> updateBadgeNumber;
};
