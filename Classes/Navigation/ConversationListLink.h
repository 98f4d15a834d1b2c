#pragma once

#include <QString>

#include "platform/coredata/ManagedObject.h"

// What screens tell the conversation list of the rows a writer just changed for them, so that the
// list shows them at once; nothing happens while there is no list.
class ConversationListLink {
  public:
    // A contact's conversation became a recent one (a text sent or a request answered).
    virtual void conversationStarted(const coredata::ConstObjectPtr& contact) = 0;
    // A room the user created, and a topic room's row just made.
    virtual void roomCreated(const coredata::ConstObjectPtr& room) = 0;
    virtual void topicRoomAdded(const coredata::ConstObjectPtr& room) = 0;
    // The user left the room `roomJid`: its row goes from the list.
    virtual void roomLeft(const QString& roomJid) = 0;

  protected:
    ~ConversationListLink() = default;
};
