#pragma once

#include <gloox/mucroom.h>

// A library room that can be dropped without a word to the server: the library's room leaves
// (sends unavailable presence) when it is destroyed while joined, but a room dropped because
// its session ends must not send anything. Drop one only together with its library client,
// which still holds the room's message session until it is deleted itself.
class QuietRoom : public gloox::MUCRoom {
  public:
    QuietRoom(gloox::ClientBase* parent, const gloox::JID& nick, gloox::MUCRoomHandler* handler,
              gloox::MUCRoomConfigHandler* configHandler);
    ~QuietRoom() override;
    QuietRoom(const QuietRoom&) = delete;
    QuietRoom& operator=(const QuietRoom&) = delete;

    bool joined() const { return m_joined; }
};
