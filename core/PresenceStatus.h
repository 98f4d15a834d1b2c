#pragma once

// The presence types that IRosterHandler::OnPresence and IMUCRoomHandler::OnMemberStatus report:
// the XMPP library's Presence::PresenceType values, of which the program tells these apart.
enum PresenceStatus {
    PresenceAvailable = 0,
    PresenceChat = 1,  // available and asking to chat
    PresenceUnavailable = 5,
};
