#pragma once

// ContactsTable's "OnlineStatus".
enum ContactOnlineStatus {
    ContactOnlineStatusOffline = 0,
    ContactOnlineStatusOnline = 1,
    // Online, with a chat with this user open.
    ContactOnlineStatusInChat = 2,
};
