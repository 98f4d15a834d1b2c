#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

#include "Classes/Store/BackgroundReads.h"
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
// them, and read-only rows where a screen lists them or hands them on to a writer (which alone
// turns a row back into one it can change). A small value: copy it.
class StoreQueries {
  public:
    // Not explicit: wherever the program or a test hands a screen the store, the screen takes
    // these questions of it and nothing else.
    StoreQueries(DBManager& store);  // NOLINT(google-explicit-constructor)

    // The friends (black-listed ones left out) by section letter and name, as a live list, not
    // yet fetched; at most `limit` of them (0: all). Empty when no store can be opened.
    std::unique_ptr<coredata::FetchedResultsController> friendList(int limit) const;
    // The address book's numbers in sections by their letter, by name and register status, as
    // a live list, not yet fetched. Empty when no store can be opened.
    std::unique_ptr<coredata::FetchedResultsController> addressBookList() const;
    // The recorded calls (only the missed ones when `missedOnly`), newest first, in sections by
    // their start time, as a live list.
    std::unique_ptr<coredata::FetchedResultsController> callList(bool missedOnly) const;
    // What work on another thread reads the store through (no store: every answer is none).
    BackgroundReads backgroundReads() const;

    // The context the screens' rows belong to, as the sender of its save notices (opening the
    // store when closed; null when it cannot be opened). Saves of other contexts reach it
    // through a merge. Main thread only.
    const void* mainContext() const;
    // Whether `object` (a save notice's sender) is that context.
    bool isMainContext(const void* object) const;

    // The contact with that address.
    std::optional<ContactRecord> contact(const QString& jid) const;
    coredata::ConstObjectPtr contactRow(const QString& jid) const;
    // The contact with that phone number.
    std::optional<ContactRecord> contactWithNumber(const QString& number) const;
    coredata::ConstObjectPtr contactRowWithNumber(const QString& number) const;
    // Friends, without the system account; black-listed ones too when `withBlackListed`.
    coredata::ConstObjectList friendRows(bool withBlackListed) const;
    // The black-listed contacts.
    std::vector<ContactRecord> blackList() const;
    // Contacts listed as recent conversations, in store order; with a limit, at most that many,
    // and nothing when no store is open.
    coredata::ConstObjectList recentConversationRows() const;
    std::optional<coredata::ConstObjectList> recentConversationRows(int limit) const;
    // Every room, in store order.
    coredata::ConstObjectList roomRows() const;

    // The last message that shows the file at `path` (a picture's preview or a clip) of that
    // ChatMessageType.
    std::optional<MessageRecord> messageShowingFile(const QString& path, int type) const;
    // The pictures of the chat with `jid`, oldest first.
    coredata::ConstObjectList pictureRowsOfChat(const QString& jid) const;

    // The one-to-one conversation with `userJid` (its rows that did not come from a room), as
    // what its messages match.
    static coredata::Predicate conversationWith(const QString& userJid);
    // The room `roomJid`: the rows its messages were stored as.
    static coredata::Predicate roomConversation(const QString& roomJid);
    // The messages of `conversation`, oldest first (ties in store order).
    coredata::ConstObjectList messagesOldestFirst(const coredata::Predicate& conversation) const;
    // Where a page of a conversation begins: its oldest message's SendTime and row id.
    struct PageStart {
        QDateTime sendTime;
        qint64 objectID = 0;
    };
    // Up to `limit` messages of `conversation`, oldest first, that sort right before `start`
    // (the newest ones without a start). Messages sort by their SendTime (undated ones first),
    // then by the order they were stored in; a page is read from the conversation's index from
    // its start, never by counting or skipping through the conversation.
    coredata::ConstObjectList messagesBefore(const coredata::Predicate& conversation,
                                             const std::optional<PageStart>& start,
                                             int limit) const;

    // Friend requests: answered ones, or those still waiting for an answer.
    coredata::ConstObjectList friendRequestRows(bool answered) const;
    // The last request stored from `jid`.
    coredata::ConstObjectPtr friendRequestRowFrom(const QString& jid) const;

    // The stored album of `jid`, in store order.
    std::vector<PhotoRecord> photosOf(const QString& jid) const;

  private:
    // A list that follows the store's saves (see FetchedResultsController), not yet fetched;
    // null when no store can be opened.
    std::unique_ptr<coredata::FetchedResultsController> liveList(
        const coredata::FetchRequest& request, const QString& sectionKey = {}) const;
    // The same, and without a store a list that stays empty.
    std::unique_ptr<coredata::FetchedResultsController> liveListOrEmpty(
        const coredata::FetchRequest& request, const QString& sectionKey = {}) const;
    // At most `limit` of the messages of `conversation` that match `condition` too (0: all),
    // newest first; ties on the send time come newest stored first, the exact reverse of
    // messagesOldestFirst().
    coredata::ConstObjectList messagesNewestFirst(const coredata::Predicate& conversation,
                                                  const QString& condition,
                                                  const QVariantList& arguments, int limit) const;
    coredata::ConstObjectList rows(const char* entity, const coredata::Predicate& predicate,
                                   const std::vector<coredata::SortDescriptor>& sort = {}) const;
    coredata::ConstObjectList fetch(const coredata::FetchRequest& request) const;

    DBManager& store_;
};
