#pragma once

#include <QString>

#include "platform/coredata/ManagedObject.h"

class DBManager;

// What the conversation list changes in the store: the stock-news account kept as a listed
// friend, the name a topic room got when it was joined, and conversations the user removes.
// Each change is saved at once. Main thread only.
class ConversationListWriter {
  public:
    explicit ConversationListWriter(DBManager& store) : store_(store) {}

    // Lists the stock-news account `number`@`domain` as a friend named `name`, online, making
    // its contact row when there is none; false when that could not be stored.
    bool keepStockNewsAccount(const QString& number, const QString& domain, const QString& name);
    // Records the room name `roomJid` a topic room's row was joined under.
    bool setTopicRoomJid(const coredata::ConstObjectPtr& room, const QString& roomJid);
    // Removes a conversation from the list: a room's row goes with its messages; a friend stays
    // as a contact with the messages kept; anyone else's row goes with the messages.
    bool removeConversation(const coredata::ConstObjectPtr& row);

  private:
    bool save();

    DBManager& store_;
};
