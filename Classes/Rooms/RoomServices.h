#pragma once

#include "Classes/Store/StoreQueries.h"

class AccountFolders;
class ConversationListLink;
class ConversationListWriter;
class IXmppClient;
class Navigator;
class RoomRowsWriter;
class SessionLink;

// What the room list, the friend picker and the member list are handed; all of it outlives them.
struct RoomServices {
    IXmppClient& client;
    StoreQueries store;
    // Where the account keeps the rooms' small files.
    const AccountFolders& folders;
    RoomRowsWriter& writer;
    ConversationListWriter& conversations;
    // The own number, the rooms joined here and a new login when the client was not connected.
    SessionLink& session;
    // Where the screens lead, and the conversation list that shows the rooms made or left.
    Navigator& navigator;
    ConversationListLink& conversationList;
};
