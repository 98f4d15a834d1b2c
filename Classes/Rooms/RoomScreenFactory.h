#pragma once

#include <QString>

#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Rooms/RoomServices.h"

class CityChatRoomViewController;
class InvitedFriendViewController;
class MUCRoomMemberViewController;
class MUCRoomRecvHandler;
class MUCRoomViewController;
class RoomWriter;
class TopicChatRoomViewController;
namespace uikit {
class NavigationController;
class ViewController;
}  // namespace uikit

// Makes the room screens from what it is handed: the private and public room chats, the room
// list, the friend picker that starts a room and a room's members. Each goes on the navigation
// it is given (which must not be null). Main thread only.
class RoomScreenFactory {
  public:
    // `chat` is what every chat screen is handed, `rooms` the writer of the room traffic,
    // `roomEvents` the room bridge (a public room screen hears the server's time from it) and
    // `services` what the room list, the picker and the member list are handed.
    RoomScreenFactory(ChatServices chat, RoomWriter& rooms, MUCRoomRecvHandler& roomEvents,
                      RoomServices services);

    // The private room `roomJid` under `title`; null without a room.
    MUCRoomViewController* openRoom(uikit::NavigationController* navigation, const QString& roomJid,
                                    const QString& title);
    // A city or topic room (see Navigator::CityRoom); null without a city or topic.
    CityChatRoomViewController* openCityRoom(uikit::NavigationController* navigation,
                                             const Navigator::CityRoom& room);
    // The list of topic rooms and recent cities.
    TopicChatRoomViewController* openRoomList(uikit::NavigationController* navigation);
    // The friend picker that starts a room, presented over `presenter`.
    InvitedFriendViewController* createRoom(uikit::ViewController* presenter);
    // The members of the private room `roomJid`; null without a room.
    MUCRoomMemberViewController* showRoomMembers(uikit::NavigationController* navigation,
                                                 const QString& roomJid);

  private:
    ChatServices chat_;
    RoomWriter& rooms_;
    MUCRoomRecvHandler& roomEvents_;
    RoomServices services_;
};
