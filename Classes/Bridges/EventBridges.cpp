#include "Classes/Bridges/EventBridges.h"

#include "Classes/Bridges/CoreLogBridge.h"

#include "core/IXmppClient.h"

void EventBridges::attachTo(IXmppClient& client) {
    client.SetConnectionHandler(&connection_);
    client.SetRosterHandler(&roster_);
    client.SetUserinfoHandler(&userInfo_);
    client.SetMUCRoomHandler(&rooms_);
    client.SetMessageHandler(&messages_);
    client.SetJingleHandler(&calls_);
    // The core logs for as long as it lives, which may be longer than any set of bridges: the
    // log's bridge, which holds nothing, lives as long as the program.
    static CoreLogBridge log;
    client.SetLogHandler(&log);
}
