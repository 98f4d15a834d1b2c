#pragma once

#include "Classes/Bridges/AudioHandler.h"
#include "Classes/Bridges/ConnectHandler.h"
#include "Classes/Bridges/MUCRoomRecvHandler.h"
#include "Classes/Bridges/MessageRecvHandler.h"
#include "Classes/Bridges/ReceivedFileQueue.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Bridges/UserInfoRecvHandler.h"

class IXmppClient;

// The application's bridges from the core's callbacks to notifications, one of each, kept for
// as long as a client reports to them.
class EventBridges {
  public:
    // Makes these bridges the receivers of every connection, roster, message, room, profile
    // and call event of `client`, and of the core's own notices for the program's log.
    void attachTo(IXmppClient& client);

    ConnectHandler& connection() { return connection_; }
    MUCRoomRecvHandler& rooms() { return rooms_; }
    AudioHandler& calls() { return calls_; }

  private:
    ConnectHandler connection_;
    RosterRecvHandler roster_;
    UserInfoRecvHandler userInfo_;
    // The chats' and rooms' received files, in the order they came.
    ReceivedFileQueue receivedFiles_;
    MUCRoomRecvHandler rooms_{receivedFiles_};
    MessageRecvHandler messages_{receivedFiles_};
    AudioHandler calls_;
};
