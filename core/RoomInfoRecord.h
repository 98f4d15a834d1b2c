#pragma once

#include <string>

// A room's information, passed to IMUCRoomHandler::OnRoomInfo.
struct RoomInfoRecord {
    int memberCount = 0;
    std::string subject;
};
