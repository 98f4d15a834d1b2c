#include "core/xmpp/QuietRoom.h"

QuietRoom::QuietRoom(gloox::ClientBase* parent, const gloox::JID& nick,
                     gloox::MUCRoomHandler* handler, gloox::MUCRoomConfigHandler* configHandler)
    : gloox::MUCRoom(parent, nick, handler, configHandler) {}

QuietRoom::~QuietRoom() {
    // The library's destructor leaves a joined room; it still unregisters the room's handlers.
    m_joined = false;
}
