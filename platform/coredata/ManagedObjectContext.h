#pragma once

#include "platform/coredata/Error.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/PersistentStoreCoordinator.h"
#include "platform/coredata/SaveChanges.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

struct sqlite3_stmt;

namespace foundation {
struct Notification;
}

namespace coredata {

struct CompiledPredicate;

// A scratch pad over the store, confined to the thread that made it, with a connection of its
// own. Each row is one object in a context (fetching it again gives the same object while
// anyone holds it). Changes stay in the context until save(), which writes them in one
// transaction; a fetch already sees them, without writing to the store. A save writes only
// the attributes that changed and only while the store still holds the values this context
// read for them (or already the new ones): otherwise it fails with Error::SaveConflict, unless
// the merge policy says to keep this context's changes. A deletion always goes through. Each
// successful save that changed anything posts DidSaveNotification on the default notification
// centre, with the context as the object, the saved objects (read-only) under the three object keys
// below (for the context's own thread) and a SaveChanges under ChangesKey (for merging into other
// contexts).
class ManagedObjectContext {
  public:
    static const QString DidSaveNotification;  // "ManagedObjectContextDidSaveNotification"
    // Posted by a context after a merge changed its objects, with the same object keys.
    static const QString ObjectsDidChangeNotification;  // "ManagedObjectContextObjectsDidChange"
    static const QString InsertedObjectsKey;            // "inserted": QVariantList of objects
    static const QString UpdatedObjectsKey;             // "updated"
    static const QString DeletedObjectsKey;             // "deleted"
    static const QString ChangesKey;                    // "changes": SaveChanges

    // What a save does about rows changed or deleted elsewhere since this context read them.
    enum class MergePolicy {
        Error,        // fail with Error::SaveConflict and write nothing (the default)
        KeepChanges,  // refresh them keeping this context's changes (refreshObject) and write
    };

    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    void setMergePolicy(MergePolicy policy) { mergePolicy_ = policy; }
    // False (and why, in `error`) when the context has no connection to a store.
    bool isUsable(Error* error = nullptr) const;
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return coordinator_;
    }

    // A new object of the entity, inserted into this context; null for an unknown entity.
    ManagedObjectPtr insertNewObject(const QString& entityName);
    // The matching objects in the request's order; none and `error` when the fetch fails.
    std::optional<ObjectList> executeFetchRequest(const FetchRequest& request, Error* error);
    // How many objects the request would fetch (its window ignored), unsaved changes included;
    // none and `error` when the fetch would fail. Reads no rows into objects.
    std::optional<qint64> countForFetchRequest(const FetchRequest& request, Error* error);
    // The row that can be changed behind a read-only one of this context; null for a row of
    // another context (or none).
    ManagedObjectPtr objectForWriting(const ConstObjectPtr& object);
    // The same for each row of this context among `objects`, in their order.
    ObjectList objectsForWriting(const ConstObjectList& objects);
    // Marks an object of this context for deletion at the next save.
    void deleteObject(const ManagedObjectPtr& object);
    // True when there are unsaved insertions, changes or deletions.
    bool hasChanges() const { return !changed_.empty(); }
    // Writes every change in one transaction; false and `error` when it fails (the changes are
    // then kept in the context and nothing reaches the store).
    bool save(Error* error);
    // As save, and its commit is on disk when it returns: the write-ahead log is synced, where a
    // plain save's commit waits for the next checkpoint and a power loss may take it back.
    bool saveDurably(Error* error);
    // Drops unsaved changes and forgets every object.
    void reset();
    // A number that changes whenever another connection (another context, another process)
    // commits to the store; this context's own saves leave it as it is. None without a store.
    std::optional<qint64> storeVersion();
    // Reads an object's row again. With `keepChanges` its unsaved changes stay on top of the
    // stored values (a later save then writes them over what another context saved); without,
    // they are dropped. An object whose row is gone leaves the context as deleted.
    void refreshObject(const ManagedObjectPtr& object, bool keepChanges);
    // Takes in what another context on the same store saved: objects of this context get the
    // new values of attributes they have not changed themselves, rows deleted there leave this
    // context unless changed here, and inserted rows become objects here. Posts
    // ObjectsDidChangeNotification when anything changed.
    void mergeChanges(const SaveChanges& changes);
    // The same for the SaveChanges of a did-save notice.
    void mergeChangesFromContextDidSaveNotification(const foundation::Notification& notice);
    // Of `candidates`, those of the request's entity that its predicate matches on their
    // values in this context, in the candidates' order; none and `error` when the predicate
    // is bad.
    std::optional<ConstObjectList> objectsMatching(const FetchRequest& request,
                                                   const ConstObjectList& candidates, Error* error);

  private:
    friend class ManagedObject;
    static void registerReadOnlyConversion();
    struct RowKey {
        const EntityDescription* entity;
        qint64 rowId;
        bool operator==(const RowKey& other) const = default;
    };
    struct RowKeyHash {
        size_t operator()(const RowKey& key) const {
            return std::hash<const void*>()(key.entity) ^ std::hash<qint64>()(key.rowId);
        }
    };

    using PendingRows = std::unordered_map<qint64, ManagedObjectPtr>;

    const EntityDescription* entityNamed(const QString& name, Error* error) const;
    void objectDidChange(ManagedObject& object);
    void track(ManagedObject& object);
    void untrack(const ManagedObjectPtr& object);
    bool saveChanges(Error* error, bool durable);
    bool writePendingChanges(Error* error);
    void undoWrites();
    std::optional<ObjectList> runFetch(const FetchRequest& request, const EntityDescription& entity,
                                       const CompiledPredicate& condition, const std::string& order,
                                       Error* error);
    std::string fetchSql(const FetchRequest& request, const EntityDescription& entity,
                         const CompiledPredicate& condition, const std::string& order,
                         bool withPending) const;
    PendingRows fillPendingTable(const EntityDescription& entity, const ObjectList& objects);
    // Runs `read(pending, withPending)` on the store, with this context's unsaved rows of
    // `entity` in a temporary table inside one read transaction when `includePending` and there
    // are any; none on an SQLite error, reported through `error`.
    template <typename Read>
    auto readWithPending(const EntityDescription& entity, bool includePending, Error* error,
                         Read read) -> std::optional<decltype(read(PendingRows{}, false))>;
    ObjectList pendingObjectsOf(const EntityDescription& entity) const;
    // Write one object's row; `written` gets the positions of the attributes an update set.
    bool writeObject(ManagedObject& object, std::vector<size_t>& written);
    bool updateRow(ManagedObject& object, std::vector<size_t>& changed);
    // Inside a write transaction: starts a new write epoch if another connection committed
    // since the last one.
    void followWriteEpoch();
    void beginTransaction(const char* kind = "BEGIN IMMEDIATE");
    void commitTransaction();
    void rollbackTransaction();
    void forgetAll();
    void forgetObject(ManagedObject& object);
    // `changes`, when given, holds the SaveChanges of a save.
    void postChanges(const QString& name, const QVariantList& inserted, const QVariantList& updated,
                     const QVariantList& deleted, const QVariant* changes);
    SQLite::Statement& statement(const std::string& sql);
    sqlite3_stmt* readStatement(const std::string& sql);
    // A statement of this connection's, prepared to be kept; throws SQLite::Exception.
    using Prepared = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
    Prepared prepare(const std::string& sql);
    // Runs a write statement to its end and makes it ready for the next values (none bound);
    // returns the rows it changed. Throws SQLite::Exception on an error.
    int stepWrite(sqlite3_stmt* statement);
    // True on a row, false at the end; throws SQLite::Exception on an error.
    bool stepRow(sqlite3_stmt* statement);
    ManagedObjectPtr objectForRow(const EntityDescription& entity, sqlite3_stmt* row,
                                  const PendingRows& pending);
    ManagedObjectPtr registeredObject(const EntityDescription& entity, qint64 rowId) const;
    ManagedObjectPtr makeObjectOfRow(const EntityDescription& entity, qint64 rowId);
    ManagedObjectPtr makeRegisteredObject(const EntityDescription& entity, qint64 rowId);
    void pruneRegistry();

    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::unique_ptr<SQLite::Database> db_;
    Error openError_;
    bool inTransaction_ = false;
    MergePolicy mergePolicy_ = MergePolicy::Error;
    // Each write transaction that finds that another connection committed since the last one
    // starts a new epoch: a row this context saved in the current epoch still holds what it
    // saved. Never used on a store whose schema can change rows by itself (triggers, foreign
    // keys).
    quint64 writeEpoch_ = 1;
    std::optional<qint64> writeVersion_;
    std::optional<bool> rowsChangeOnlyWhenWritten_;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
    std::unordered_map<std::string, Prepared> readStatements_;
    std::unordered_set<const EntityDescription*> pendingTables_;
    std::unordered_map<const EntityDescription*, Prepared> insertStatements_;
    // UPDATE statements by entity and changed attributes (their positions' bytes).
    std::unordered_map<std::string, Prepared> updateStatements_;
    std::string updateKey_;  // the key of the last update, its memory kept for the next
    // The UTF-8 texts bound to a write statement, by parameter.
    std::vector<QByteArray> bindTexts_;
    std::unordered_map<RowKey, std::weak_ptr<ManagedObject>, RowKeyHash> registry_;
    size_t registryPruneSize_ = 1024;
    std::vector<ManagedObjectPtr> changed_;     // in order of first change since the last save
    std::vector<std::vector<size_t>> written_;  // by the last writePendingChanges, as changed_
};

}  // namespace coredata
