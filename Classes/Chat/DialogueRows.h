#pragma once

#include <QDateTime>
#include <QString>

#include "platform/coredata/ManagedObject.h"

// The rows of the conversation list: the contacts a conversation is kept with and the rooms,
// read from the database and ordered for display.
class DialogueRows {
  public:
    // The contacts with RecentContacts set and not blacklisted, and every room, ordered by
    // orderForDisplay.
    static coredata::ObjectList load();
    // The system account's row first, then the others by last activity, newest first; rows of
    // equal time (or none) keep their given order.
    static void orderForDisplay(coredata::ObjectList& rows);
    // Whether `row` (a contact or a room) matches the search text, ignoring case and accents.
    static bool matches(const coredata::ManagedObjectPtr& row, const QString& text);
    // The rows of `rows` that match `text`, in their order.
    static coredata::ObjectList filtered(const coredata::ObjectList& rows, const QString& text);
    // The time of the row's last activity; invalid when it has none.
    static QDateTime lastActivity(const coredata::ManagedObjectPtr& row);
    // Whether `row` is the system account's contact row.
    static bool isSystemAccount(const coredata::ManagedObjectPtr& row);
};
