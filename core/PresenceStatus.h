#pragma once

// The presence types that IRosterHandler::OnPresence and IMUCRoomHandler::OnMemberStatus report:
// the XMPP library's Presence::PresenceType values, of which the program tells these apart.
enum PresenceStatus {
    PresenceAvailable = 0,
    PresenceChat = 1,  // available and asking to chat
    PresenceUnavailable = 5,
};

// The platform a program runs on: what a login tells the server (IXmppClient::Login's
// platformKind) and OnPresence reports of a peer (systemType), with its text on the wire.
enum PlatformKind {
    PlatformUnknown = 0,       // "ukn", or none
    PlatformAndroid = 1,       // "adr"
    PlatformIos = 2,           // "ios"
    PlatformSymbian = 3,       // "sbn"
    PlatformWindowsPhone = 4,  // "wph"
};
