/*
 * Builds each room screen with the services the factory was constructed with and places it on the
 * navigation the caller passes. The private room goes through MUCRoomViewController::pushOnto. The
 * city or topic room is built here and pushed, with its settings copied from a
 * Navigator::CityRoom. The room list and the member list are pushed with the tab bar hidden, and
 * the friend picker is presented modally. Methods that need a room or city return null without
 * building anything when it is empty, so callers must check the result.
 */
#include "Classes/Rooms/RoomScreenFactory.h"

#include "Classes/Navigation/PushHidingTabBar.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Rooms/InvitedFriendViewController.h"
#include "Classes/Rooms/MUCRoomMemberViewController.h"
#include "platform/uikit/ActionSheet.h"
#include "Classes/Rooms/MUCRoomViewController.h"
#include "Classes/Rooms/TopicChatRoomViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/NavigationController.h"

// The room writer and the room bridge are kept by reference, so both must outlive the factory; the
// two service bundles are moved in.
RoomScreenFactory::RoomScreenFactory(ChatServices chat, RoomWriter& rooms,
                                     MUCRoomRecvHandler& roomEvents, RoomServices services)
    : chat_(std::move(chat)),
      rooms_(rooms),
      roomEvents_(roomEvents),
      services_(std::move(services)) {}

MUCRoomViewController* RoomScreenFactory::openRoom(uikit::NavigationController* navigation,
                                                   const QString& roomJid, const QString& title) {
    // An empty address builds no screen and pushes nothing.
    if (roomJid.isEmpty())
        return nullptr;
    // Each private room screen gets a fresh RoomChatServices that pairs the shared chat services
    // with the room writer.
    return MUCRoomViewController::pushOnto(navigation, RoomChatServices{chat_, rooms_}, roomJid,
                                           title);
}

CityChatRoomViewController* RoomScreenFactory::openCityRoom(uikit::NavigationController* navigation,
                                                            const Navigator::CityRoom& room) {
    // Only the city is required; an empty province is allowed, as it is for topic rooms.
    if (room.city.isEmpty())
        return nullptr;
    // Unlike the private room, the public room screen is also handed the room bridge.
    auto* screen = new CityChatRoomViewController(RoomChatServices{chat_, rooms_}, roomEvents_);
    screen->joinProvince = room.province;
    screen->joinCityName = room.city;
    screen->needLeaveChatRoom = room.needLeaveChatRoom;
    screen->canSwitchChatRoom = room.canSwitchChatRoom;
    screen->needQueryMembers = room.needQueryMembers;
    // setChatRoomJid is called only when the caller already has an address, so a failed join never
    // sets an empty one.
    if (!room.roomJid.isEmpty())
        screen->setChatRoomJid(room.roomJid);
    // The list is handed on so the room screen can call back into it, for instance to add a city
    // it switched to.
    screen->setRoomList(room.roomList);
    navigation->pushViewController(screen, true);
    return screen;
}

TopicChatRoomViewController* RoomScreenFactory::openRoomList(
    uikit::NavigationController* navigation) {
    auto* screen = new TopicChatRoomViewController(services_);
    screen->setTitle(foundation::localized("ChatRoomList"));
    pushHidingTabBar(navigation, screen);
    return screen;
}

InvitedFriendViewController* RoomScreenFactory::createRoom(uikit::ViewController* presenter) {
    auto* picker = new InvitedFriendViewController(services_);
    // Presented modally rather than pushed, with every friend listed.
    picker->isShowAllFriends = true;
    presenter->presentModalViewController(picker, true);
    return picker;
}

MUCRoomMemberViewController* RoomScreenFactory::showRoomMembers(
    uikit::NavigationController* navigation, const QString& roomJid) {
    if (roomJid.isEmpty())
        return nullptr;
    auto* screen = new MUCRoomMemberViewController(services_, roomJid);
    pushHidingTabBar(navigation, screen);
    return screen;
}
