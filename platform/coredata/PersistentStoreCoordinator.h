#pragma once

#include "platform/coredata/Error.h"
#include "platform/coredata/ManagedObjectModel.h"

#include <QString>

#include <memory>
#include <mutex>

namespace SQLite {
class Database;
}

namespace coredata {

// Binds a model to one SQLite file. Adding the store checks that the file is a database,
// applies the model's missing schema steps (each in one transaction) and checks that every
// entity and attribute has its table and column. Each context opens its own connection to the
// file, so each thread that uses the store has its own; the first takes over the connection
// that checked the file rather than opening another.
class PersistentStoreCoordinator {
  public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();

    // Opens (creating when missing) the SQLite store at `path`; false and `error` when the file
    // is not a usable store: StoreDamaged (no database, an empty file, or a damaged one: one
    // cut short, say), StoreNewerThanModel, ModelMismatch, or StoreOpenFailed (it cannot be
    // reached now). Such a file is left as it is, its log too. A log that lost committed
    // changes is copied aside (foundation::UnreadableFile) before the store opens with what
    // can still be read from it.
    bool addSQLiteStore(const QString& path, Error* error);
    bool hasStore() const { return !path_.isEmpty(); }
    const QString& storePath() const { return path_; }
    const std::shared_ptr<const ManagedObjectModel>& model() const { return model_; }
    // A new connection to the store, or null and `error`, for one thread at a time. The store
    // keeps a write-ahead log; its connections sync at checkpoints, not at every commit.
    std::unique_ptr<SQLite::Database> openConnection(Error* error) const;

  private:
    std::shared_ptr<const ManagedObjectModel> model_;
    QString path_;
    // The connection that checked the store, until a context takes it.
    mutable std::mutex checkedLock_;
    mutable std::unique_ptr<SQLite::Database> checked_;
};

}  // namespace coredata
