#pragma once

#include <QString>

#include <memory>

#include "platform/coredata/ManagedObject.h"

class ContactsTable;

// What the session tells the window. The session never shows a screen, an alert or a panel
// itself: the window decides what each of these looks like.
class SessionObserver {
  public:
    // `count` incoming messages were stored together, the last from `from` (a contact or a
    // room): the arrival signal and the unread count.
    virtual void messagesArrived(const QString& from, int count) = 0;
    // The conversation list's row of a contact, or of a room, changed.
    virtual void conversationChanged(const std::shared_ptr<ContactsTable>& contact) = 0;
    virtual void roomChanged(const coredata::ManagedObjectPtr& room) = 0;
    // A system text as it is to be stored; empty to drop it (an update notice is told to the
    // user instead).
    virtual QString systemText(const QString& text) = 0;
    // The session ended because the store took no more messages.
    virtual void messagesNotSaved() = 0;

  protected:
    ~SessionObserver() = default;
};
