#pragma once

#include <optional>

#include <QString>

#include "platform/coredata/ManagedObject.h"

class StoreQueries;

// The rows of the conversation list, the contacts a conversation is kept with and the rooms,
// and the rules by which the list changes.
class DialogueRows {
  public:
    // The contacts of `store` with RecentContacts set and not blacklisted in store order, then
    // every room by roomType, highest first.
    static coredata::ConstObjectList load(const StoreQueries& store);
    // The first rows of load()'s list, at least `count`, read without the rest of it; nothing
    // when the list is short (it ends within twice `count` contacts) or the contacts read for it
    // leave fewer than `count` once blacklisted ones are left out: load() then reads it whole.
    static std::optional<coredata::ConstObjectList> loadFirst(const StoreQueries& store, int count);
    // Adds a row that starts a conversation, keeping the system account's row on top: first
    // in an empty list, below the system account when it leads, else at the top. A row already
    // listed stays where it is.
    static void addToRecent(coredata::ConstObjectList& rows, const coredata::ConstObjectPtr& row);
    // Puts `contact` in place of the first contact row with its UserJid (the list keeps its
    // order); without one, adds it as addToRecent does.
    static void replaceOrAddContact(coredata::ConstObjectList& rows,
                                    const coredata::ConstObjectPtr& contact);
    // Inserts a topic room just before the first room whose roomType is not 0; without one,
    // adds it as addToRecent does.
    static void insertTopicRoom(coredata::ConstObjectList& rows,
                                const coredata::ConstObjectPtr& room);
    // Whether `row` (a contact or a room) matches the search text, ignoring case and accents.
    static bool matches(const coredata::ConstObjectPtr& row, const QString& text);
    // The rows of `rows` that match `text`, in their order.
    static coredata::ConstObjectList filtered(const coredata::ConstObjectList& rows,
                                              const QString& text);
    static bool isRoom(const coredata::ConstObjectPtr& row);
    // Whether `row` is the system account's contact row.
    static bool isSystemAccount(const coredata::ConstObjectPtr& row);
    // Whether `row` is the contact row of the service's stock-news account.
    static bool isStockNews(const coredata::ConstObjectPtr& row);
};
