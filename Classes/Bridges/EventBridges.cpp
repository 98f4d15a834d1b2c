#include "Classes/Bridges/EventBridges.h"

#include "core/IXmppClient.h"

void EventBridges::attachTo(IXmppClient& client) {
    client.SetConnectionHandler(&connection_);
    client.SetRosterHandler(&roster_);
    client.SetUserinfoHandler(&userInfo_);
    client.SetMUCRoomHandler(&rooms_);
    client.SetMessageHandler(&messages_);
    client.SetJingleHandler(&calls_);
}
