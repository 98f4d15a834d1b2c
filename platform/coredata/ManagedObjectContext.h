#pragma once

#include "platform/coredata/Error.h"
#include "platform/coredata/FetchRequest.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/PersistentStoreCoordinator.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace coredata {

struct CompiledPredicate;

// A scratch pad over the store, confined to the thread that made it, with a connection of its
// own. Each row is one object in a context (fetching it again gives the same object while
// anyone holds it). Changes stay in the context until save(), which writes them in one
// transaction; a fetch already sees them. Each successful save that
// changed anything posts DidSaveNotification on the default notification centre, with the
// context as the object and the saved objects under the three keys below.
class ManagedObjectContext {
  public:
    static const QString DidSaveNotification;  // "ManagedObjectContextDidSaveNotification"
    static const QString InsertedObjectsKey;   // "inserted": QVariantList of ManagedObjectPtr
    static const QString UpdatedObjectsKey;    // "updated"
    static const QString DeletedObjectsKey;    // "deleted"

    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    // False (and why, in `error`) when the context has no connection to a store.
    bool isUsable(Error* error = nullptr) const;
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return coordinator_;
    }

    // A new object of the entity, inserted into this context; null for an unknown entity.
    ManagedObjectPtr insertNewObject(const QString& entityName);
    // The matching objects in the request's order; none and `error` when the fetch fails.
    std::optional<ObjectList> executeFetchRequest(const FetchRequest& request, Error* error);
    // Marks an object of this context for deletion at the next save.
    void deleteObject(const ManagedObjectPtr& object);
    // True when there are unsaved insertions, changes or deletions.
    bool hasChanges() const { return !changed_.empty(); }
    // Writes every change in one transaction; false and `error` when it fails (the changes are
    // then kept in the context and nothing reaches the store).
    bool save(Error* error);
    // Drops unsaved changes and forgets every object.
    void reset();

  private:
    friend class ManagedObject;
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

    void objectDidChange(ManagedObject& object);
    void track(ManagedObject& object);
    bool writePendingChanges(Error* error);
    void undoWrites();
    std::optional<ObjectList> runFetch(const FetchRequest& request, const EntityDescription& entity,
                                       const CompiledPredicate& condition, const std::string& order,
                                       Error* error);
    void writeObject(ManagedObject& object);
    void beginTransaction();
    void rollbackTransaction();
    void forgetAll();
    void postDidSave(const QVariantList& inserted, const QVariantList& updated,
                     const QVariantList& deleted);
    SQLite::Statement& statement(const std::string& sql);
    ManagedObjectPtr objectForRow(const EntityDescription& entity, SQLite::Statement& row);
    void pruneRegistry();

    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::unique_ptr<SQLite::Database> db_;
    Error openError_;
    bool inTransaction_ = false;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
    std::unordered_map<RowKey, std::weak_ptr<ManagedObject>, RowKeyHash> registry_;
    size_t registryPruneSize_ = 1024;
    std::vector<ManagedObjectPtr> changed_;  // in order of first change since the last save
    std::unordered_set<const ManagedObject*> changedSet_;
};

}  // namespace coredata
