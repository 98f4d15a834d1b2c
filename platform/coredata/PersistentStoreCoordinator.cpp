#include "platform/coredata/PersistentStoreCoordinator.h"

#include "platform/coredata/PredicateCompiler.h"
#include "platform/coredata/StoreFileCheck.h"
#include "platform/foundation/UnreadableFile.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <optional>
#include <set>

namespace coredata {
namespace {

constexpr int kBusyTimeoutMs = 5000;

Error sqliteError(const SQLite::Exception& exception, const QString& path) {
    return Error{exception.getExtendedErrorCode(),
                 QString("%1: %2").arg(path, QString::fromUtf8(exception.what()))};
}

// Why a store could not be added, in the stand-in's own codes: a damaged file is told apart
// from one that cannot be reached now (locked, no permission, no space), which may open later.
Error addStoreError(const SQLite::Exception& exception, const QString& path) {
    const int primary = exception.getErrorCode() & 0xff;
    const bool damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
    return Error{damaged ? Error::StoreDamaged : Error::StoreOpenFailed,
                 sqliteError(exception, path).message};
}

void applySchemaSteps(SQLite::Database& db, const ManagedObjectModel& model, int fromVersion) {
    for (const SchemaStep& step : model.schemaSteps()) {
        if (step.version <= fromVersion) {
            continue;
        }
        SQLite::Transaction transaction(db);
        for (const std::string& statement : step.statements) {
            db.exec(statement);
        }
        db.exec("PRAGMA user_version = " + std::to_string(step.version));
        transaction.commit();
    }
}

std::optional<Error> checkTables(SQLite::Database& db, const ManagedObjectModel& model,
                                 const QString& path) {
    SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?1)");
    for (const EntityDescription& entity : model.entities()) {
        std::set<std::string> columns;
        info.reset();
        info.bind(1, entity.name().toStdString());
        while (info.executeStep()) {
            columns.insert(info.getColumn(0).getString());
        }
        for (const AttributeDescription& attribute : entity.attributes()) {
            if (columns.count(attribute.name.toStdString()) == 0 || columns.count("Z_PK") == 0) {
                return Error{
                    Error::ModelMismatch,
                    QString("%1: no column %2.%3").arg(path, entity.name(), attribute.name)};
            }
        }
    }
    return std::nullopt;
}

void keepLogOnClose(SQLite::Database& db, bool keep) {
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr);
}

// A new store's file comes into place whole, its header written: a crash while it is made
// leaves no empty file under the store's name, which would be taken for a damaged store.
void createStoreFile(const QString& path) {
    const QString made = path + QStringLiteral(".new");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(made + QLatin1String(suffix));  // an earlier attempt's, cut short
    }
    try {
        SQLite::Database db(made.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
    } catch (const SQLite::Exception&) {
        // Opening the store itself then says why.
    }
    // Never over a file that came meanwhile.
    QFile::rename(made, path);
    QFile::remove(made);
}

// The store's files as they lie, before SQLite reads them: one it would take for a new store
// or read with pages missing is refused. A log that lost committed changes is copied aside
// first, then the store opens with what SQLite can still replay from it.
std::optional<Error> checkFiles(const QString& path) {
    if (!QFileInfo::exists(path)) {
        createStoreFile(path);
        return std::nullopt;
    }
    const StoreFileCheck::Result check = StoreFileCheck::inspect(path);
    switch (check.finding) {
        case StoreFileCheck::Finding::Sound:
            return std::nullopt;
        case StoreFileCheck::Finding::LogDamaged:
            if (foundation::UnreadableFile::copyAside(path + QStringLiteral("-wal"), check.detail)
                    .isEmpty()) {
                return Error{Error::StoreOpenFailed,
                             check.detail + QStringLiteral("; no copy of the log can be kept")};
            }
            return std::nullopt;
        default:
            return Error{Error::StoreDamaged, check.detail};
    }
}

}  // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {
    // Nothing reads SQLite's memory statistics: without them its allocations take no lock
    // shared by every connection. Settable only before SQLite starts; later it stays as it is.
    static const int settled = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static_cast<void>(settled);
}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::addSQLiteStore(const QString& path, Error* error) {
    if (auto refused = checkFiles(path)) {
        if (error != nullptr) {
            *error = *refused;
        }
        return false;
    }
    std::unique_ptr<SQLite::Database> checked;
    try {
        // Like every connection it serves one thread at a time (see openConnection).
        checked = std::make_unique<SQLite::Database>(
            path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
            kBusyTimeoutMs);
        SQLite::Database& db = *checked;
        // A store refused keeps its log as it was found: closing this connection neither
        // checkpoints nor removes the log until the store is known to be sound.
        keepLogOnClose(db, true);
        // Reading the schema first fails on a file that is not a database, before anything
        // (such as the journal mode) is written to it.
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        if (version > model_->schemaVersion()) {
            if (error != nullptr) {
                *error = Error{Error::StoreNewerThanModel,
                               QString("%1: store version %2 is newer than this program's %3")
                                   .arg(path)
                                   .arg(version)
                                   .arg(model_->schemaVersion())};
            }
            return false;
        }
        // A store of this version has no step to take: its tables are checked before anything
        // is written, so that one refused is left as it was; an older one once it is upgraded.
        const bool current = version == model_->schemaVersion();
        std::optional<Error> mismatch = current ? checkTables(db, *model_, path) : std::nullopt;
        if (!mismatch) {
            db.exec("PRAGMA journal_mode = WAL");
            applySchemaSteps(db, *model_, version);
            mismatch = current ? std::nullopt : checkTables(db, *model_, path);
        }
        if (mismatch) {
            if (error != nullptr) {
                *error = *mismatch;
            }
            return false;
        }
        keepLogOnClose(db, false);
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = addStoreError(exception, path);
        }
        return false;
    }
    path_ = path;
    std::lock_guard<std::mutex> lock(checkedLock_);
    checked_ = std::move(checked);
    return true;
}

namespace {

void configureConnection(SQLite::Database& db) {
    db.exec("PRAGMA foreign_keys = ON");
    // With the write-ahead log a commit survives a crash of the program without a sync of its
    // own; a power loss can take the last commits, never the file's consistency.
    db.exec("PRAGMA synchronous = NORMAL");
}

}  // namespace

std::unique_ptr<SQLite::Database> PersistentStoreCoordinator::openConnection(Error* error) const {
    if (!hasStore()) {
        if (error != nullptr) {
            *error = Error{Error::NoStore, "no store has been added"};
        }
        return nullptr;
    }
    try {
        // Opening and closing a connection costs more than the file's checks: the connection
        // that made them serves the first context.
        std::unique_ptr<SQLite::Database> db;
        {
            std::lock_guard<std::mutex> lock(checkedLock_);
            db = std::move(checked_);
        }
        if (db == nullptr) {
            // A connection serves one context, which stays on its thread: SQLite need not lock
            // the connection around each call (every column of every row fetched would take
            // that lock).
            db = std::make_unique<SQLite::Database>(
                path_.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
        }
        configureConnection(*db);
        return db;
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = sqliteError(exception, path_);
        }
        return nullptr;
    }
}

}  // namespace coredata
