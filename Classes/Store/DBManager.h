#pragma once

#include "platform/coredata/Error.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/ManagedObjectModel.h"
#include "platform/coredata/PersistentStoreCoordinator.h"
#include "platform/coredata/Predicate.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class ContactsTable;
class MessageTabel;

// The local database of the logged-in user: the store "mireval.sqlite" in its store folder,
// opened on first use and closed at logout, with the one main-thread context. Every operation
// runs on the main thread. Fetches take a results variable and an error variable that must
// both be empty on entry. What other contexts on the store save (background work on any
// thread) is merged into the main-thread context through the main-thread queue; where both
// changed the same attribute of a row, the main-thread context's save wins.
class DBManager {
  public:
    using Error = coredata::Error;
    using ObjectList = coredata::ObjectList;

    // The one instance.
    static DBManager& sharedDBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // The folder whose store the next open uses: the account's folder, or empty for the
    // documents folder (before the first login). Takes effect when the store is next opened.
    void setStoreFolder(const QString& folder) { storeFolder_ = folder; }
    // Where the store is (or will be) opened.
    QString storeFolder() const;

    // The main-thread context, opening the store of the current store folder when closed (and
    // posting StoreDidOpenNotification); null when the store cannot be opened (see openError()).
    coredata::ManagedObjectContext* objectContext();
    // The row that can be changed behind a read-only row of the main-thread context; null for
    // a row of another context. What screens hold is read-only: the writers turn it back here.
    coredata::ManagedObjectPtr rowForWriting(const coredata::ConstObjectPtr& row);
    template <class Row>
    std::shared_ptr<Row> rowForWriting(const std::shared_ptr<const Row>& row) {
        return std::static_pointer_cast<Row>(rowForWriting(coredata::ConstObjectPtr(row)));
    }
    // The same for each row of the main-thread context among `rows`.
    ObjectList rowsForWriting(const coredata::ConstObjectList& rows);
    // A context with no store, whose fetches find nothing: what lists stand on while no store
    // can be opened. Lives as long as the manager.
    coredata::ManagedObjectContext& contextWithoutStore();
    // The data model (built on first use).
    std::shared_ptr<const coredata::ManagedObjectModel> objectModel();
    // The store coordinator, for the contexts of background work; null when the store cannot
    // be opened.
    std::shared_ptr<coredata::PersistentStoreCoordinator> persistentStoreCoordinator();
    // Why the store could not be opened the last time it was tried.
    const Error& openError() const { return openError_; }
    // True when the store could not be opened because its file cannot be read: no database, a
    // damaged one, or one written by a newer version of the program. A store that failed so is
    // not tried again until keepStoreAside() or resetDBManager().
    bool storeUnreadable() const;
    // Renames the store that cannot be read aside, with its log, beside itself (never removes
    // it), so that the next use starts an empty store. Returns where it is now; empty when no
    // unreadable store was found or it could not be renamed.
    QString keepStoreAside();
    // Saves (ignoring errors) and closes the store; the next use opens the store of the
    // store folder of that moment (one that could not be opened is tried again). An open
    // store posts StoreWillCloseNotification first.
    void resetDBManager();

    // Inserts a row of MessageTabel, ContactsTable, ChatRoomTable, FriendRequestTable or
    // RecentCallsTable, copying the keys that entity takes from `recodeInfo`, and saves.
    // Returns the new object, or null for another entity (the context is then only saved).
    coredata::ManagedObjectPtr insertNewRecodeToTable(const QString& entityName,
                                                      const QVariantMap& recodeInfo);
    // Fetches the rows of an entity that match `predicate` (empty: all) in store order.
    bool findObjectsInEntityWithPredicate(const QString& entityName,
                                          const coredata::Predicate& predicate,
                                          std::optional<ObjectList>& results,
                                          std::optional<Error>& error);
    // As above, sorted by `sortDescriptors`.
    bool findObjectsInEntityWithPredicate(
        const QString& entityName, const coredata::Predicate& predicate,
        const std::vector<coredata::SortDescriptor>& sortDescriptors,
        std::optional<ObjectList>& results, std::optional<Error>& error);
    // Counts a new message on its sender's contact row, creating the row when there is none,
    // and hands the row out through `contacts`. True when the row existed. Does not save.
    bool updateContactsWithMessage(const std::shared_ptr<MessageTabel>& message,
                                   std::shared_ptr<ContactsTable>& contacts,
                                   std::optional<Error>& error);
    // What a conversation's row keeps of its last text ("LastMessage"): the text, or its head
    // when it is longer than any row shows. A null value stays null.
    static QString listPreviewOf(const QString& text);
    static QVariant listPreviewOf(const QVariant& text);
    // Counts a new message on a contact row found already: unread count, the time `now`, listed
    // as a recent conversation, preview. Does not save.
    void countMessageOnContact(const MessageTabel& message, ContactsTable& contact,
                               const QDateTime& now);
    // True when a contact row has that UserJid.
    bool checkUserInContactsWithJid(const QString& jid, std::optional<Error>& error);
    // True when the address book holds that number. Changes nothing.
    bool checkUserInAddressBook(const QString& phoneNumber);
    // Deletes every matching row and saves; returns the save's result.
    bool deleteObjectInEntityWithPredicate(const QString& entityName,
                                           const coredata::Predicate& predicate,
                                           std::optional<Error>& error);
    // Deletes the matching messages and saves; the last error of the fetch or the save.
    std::optional<Error> cleanMessageWithPredicate(const coredata::Predicate& predicate);
    // Clears the whole message history and the unread counts and previews of contacts (except
    // the system account) and rooms; the last error of the fetches or the save.
    std::optional<Error> cleanAllMessage();
    // Marks every message still waiting to be sent (status 0) as failed (4); always true.
    bool changeMessageStatus();
    // Fetches in the given context (empty on failure).
    ObjectList checkObjectInEntity(const coredata::Predicate& predicate, const QString& entityName,
                                   coredata::ManagedObjectContext* context);

  private:
    DBManager() = default;
    bool openStore();
    QString storePath() const;
    void observeOtherContexts();
    ObjectList fetchOrEmpty(const QString& entityName, const coredata::Predicate& predicate,
                            std::optional<Error>& lastError);
    static QString lastMessageText(const MessageTabel& message);

    std::shared_ptr<const coredata::ManagedObjectModel> model_;
    std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator_;
    std::unique_ptr<coredata::ManagedObjectContext> context_;
    std::unique_ptr<coredata::ManagedObjectContext> contextWithoutStore_;
    Error openError_;
    QString storeFolder_;
    QString failedStorePath_;  // the store that could not be opened, not tried again
    quint64 mergeObserver_ = 0;
    std::atomic<const void*> mainContext_{nullptr};  // read by observers on other threads
};
