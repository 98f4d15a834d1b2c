#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/MessageRecord.h"
#include "Classes/Store/PhotoRecord.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/ManagedObject.h"

class DBManager;
namespace coredata {
class PersistentStoreCoordinator;
}

// The store as screens read it: each question a screen asks of the stored rows, asked in one
// place. Nothing here changes a row, and this is all of the store a screen is handed: deletes,
// saves and inserts are the writers'. Answers are records (copies) where a screen only reads
// them, and rows where a screen lists them or hands them on to a writer. A small value: copy it.
class StoreQueries {
  public:
    // Not explicit: wherever the program or a test hands a screen the store, the screen takes
    // these questions of it and nothing else.
    StoreQueries(DBManager& store);  // NOLINT(google-explicit-constructor)

    // A list that follows the store's saves (see FetchedResultsController), not yet fetched;
    // null when no store can be opened.
    std::unique_ptr<coredata::FetchedResultsController> liveList(
        const coredata::FetchRequest& request, const QString& sectionKey = {}) const;
    // The recorded calls (only the missed ones when `missedOnly`), newest first, in sections by
    // their start time, as a live list.
    std::unique_ptr<coredata::FetchedResultsController> callList(bool missedOnly) const;
    // The coordinator that work on another thread reads the store through, in a context of its
    // own; null when no store can be opened.
    std::shared_ptr<coredata::PersistentStoreCoordinator> backgroundReads() const;

    // The context the screens' rows belong to, as the sender of its save notices (opening the
    // store when closed; null when it cannot be opened). Saves of other contexts reach it
    // through a merge. Main thread only.
    const void* mainContext() const;
    // Whether `object` (a save notice's sender) is that context.
    bool isMainContext(const void* object) const;

    // The contact with that address.
    std::optional<ContactRecord> contact(const QString& jid) const;
    coredata::ManagedObjectPtr contactRow(const QString& jid) const;
    // The contact with that phone number.
    std::optional<ContactRecord> contactWithNumber(const QString& number) const;
    coredata::ManagedObjectPtr contactRowWithNumber(const QString& number) const;
    // Friends, without the system account; black-listed ones too when `withBlackListed`.
    coredata::ObjectList friendRows(bool withBlackListed) const;
    // The black-listed contacts.
    std::vector<ContactRecord> blackList() const;
    // Contacts listed as recent conversations, in store order; with a limit, at most that many,
    // and nothing when no store is open.
    coredata::ObjectList recentConversationRows() const;
    std::optional<coredata::ObjectList> recentConversationRows(int limit) const;
    // Every room, in store order.
    coredata::ObjectList roomRows() const;

    // The last message that shows the file at `path` (a picture's preview or a clip) of that
    // ChatMessageType.
    std::optional<MessageRecord> messageShowingFile(const QString& path, int type) const;
    // The pictures of the chat with `jid`, oldest first.
    coredata::ObjectList pictureRowsOfChat(const QString& jid) const;

    // The messages that match `conversation`, oldest first (ties in store order).
    coredata::ObjectList messagesOldestFirst(const coredata::Predicate& conversation) const;
    // At most `limit` of the messages that match `predicate` (0: all), newest first; ties on
    // the send time come newest stored first, the exact reverse of messagesOldestFirst().
    coredata::ObjectList messagesNewestFirst(const coredata::Predicate& predicate, int limit) const;

    // Friend requests: answered ones, or those still waiting for an answer.
    coredata::ObjectList friendRequestRows(bool answered) const;
    // The last request stored from `jid`.
    coredata::ManagedObjectPtr friendRequestRowFrom(const QString& jid) const;

    // The stored album of `jid`, in store order.
    std::vector<PhotoRecord> photosOf(const QString& jid) const;

  private:
    coredata::ObjectList rows(const char* entity, const coredata::Predicate& predicate,
                              const std::vector<coredata::SortDescriptor>& sort = {}) const;
    coredata::ObjectList fetch(const coredata::FetchRequest& request) const;

    DBManager& store_;
};
