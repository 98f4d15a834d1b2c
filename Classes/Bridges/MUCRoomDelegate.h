#pragma once

#include <QString>

// What the room bridge tells the open city-room screen. Optional: the default drops it.
class MUCRoomDelegate {
  public:
    // The server's time text, as the server sent it.
    virtual void getServerTime(const QString& /*time*/) {}

  protected:
    ~MUCRoomDelegate() = default;
};
