/*
 * Keeps the objects of one SQLite connection: rows read by fetches, new objects and their unsaved
 * changes, all handed out as shared pointers and found again through a registry of weak pointers
 * keyed by entity and row id. Changing or deleting an object puts it in changed_; a save writes
 * every one of them in one transaction, where an update sets only its changed columns and succeeds
 * only if each still holds the value this context read. After the commit, snapshots are brought up
 * to date and a DidSave notice carries the written rows, which mergeChanges applies in another
 * context of the same store. Fetches that must see unsaved changes copy them into a temporary
 * table that the query reads in place of the stored rows. Statements are cached by their SQL text,
 * each cache emptied whole when it reaches its limit.
 */
#include "platform/coredata/ManagedObjectContext.h"

#include "platform/coredata/PredicateCompiler.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QAnyStringView>
#include <QStringEncoder>
#include <QTimeZone>

#include <bit>

namespace coredata {
namespace {

// Each cache of prepared statements is emptied whole, finalizing its statements, when it reaches
// this many entries and a new one is needed.
constexpr size_t kStatementCacheLimit = 256;
// Keys of unsaved inserted rows in a pending table: after every row id of the store, in the
// order of insertion.
constexpr qint64 kUnsavedRowKeyBase = qint64(1) << 62;

// Keeps SQLite's extended result code as the error's code, with the exception's message as its
// text.
Error sqliteError(const SQLite::Exception& exception) {
    return Error{exception.getExtendedErrorCode(), QString::fromUtf8(exception.what())};
}

// Merges several lambdas into one callable, so the call in bindAs picks the lambda by overload
// resolution on the argument's type.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Hands a value to the handler of its SQLite kind: null (nullptr), a whole number (int64_t),
// a real number (double), a blob (QByteArray) or UTF-8 text (std::string).
template <class Handler>
void bindAs(const QVariant& value, Handler&& handle) {
    // Any type not listed here, such as a QString or a QDateTime, is bound as its text from
    // toString(); a bool becomes 1 or 0.
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            handle(nullptr);
            break;
        case QMetaType::Bool:
            handle(static_cast<int64_t>(value.toBool() ? 1 : 0));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            handle(static_cast<int64_t>(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            handle(value.toDouble());
            break;
        case QMetaType::QByteArray:
            handle(value.toByteArray());
            break;
        default:
            handle(value.toString().toStdString());
            break;
    }
}

// Binds one parameter of a statement from the SQLiteCpp cache, choosing the bind call by the
// value's kind.
void bindValue(SQLite::Statement& statement, int index, const QVariant& value) {
    bindAs(value, Overloaded{
                      [&](std::nullptr_t) { statement.bind(index); },
                      [&](int64_t number) { statement.bind(index, number); },
                      [&](double number) { statement.bind(index, number); },
                      [&](const QByteArray& bytes) {
                          statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
                      },
                      [&](const std::string& text) { statement.bind(index, text); },
                  });
}

// The same through the C API, for the statements of fetches.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value) {
    bindAs(value, Overloaded{
                      [&](std::nullptr_t) { sqlite3_bind_null(statement, index); },
                      [&](int64_t number) { sqlite3_bind_int64(statement, index, number); },
                      [&](double number) { sqlite3_bind_double(statement, index, number); },
                      [&](const QByteArray& bytes) {
                          // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary buffers
                          // of bindAs may go away as soon as this returns.
                          sqlite3_bind_blob(statement, index, bytes.constData(),
                                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                      },
                      [&](const std::string& text) {
                          sqlite3_bind_text(statement, index, text.data(),
                                            static_cast<int>(text.size()), SQLITE_TRANSIENT);
                      },
                  });
}

// Binds an attribute's value as the store keeps it, read straight from the value when it is
// held as its attribute's type (as set values are). A text is bound in UTF-8 from `texts`, one
// buffer for each parameter, kept from statement to statement: they must stay as they are
// until the statement has run.
void bindStored(sqlite3_stmt* statement, int index, AttributeType type, const QVariant& value,
                std::vector<QByteArray>& texts) {
    // An empty attribute and a value that is null both go to the store as NULL.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    // Each case below reads the value in place only when it is held as exactly its attribute's
    // type; any other holding breaks out to the general conversion at the end.
    const int held = value.typeId();
    switch (type) {
        case AttributeType::String:
            if (held == QMetaType::QString) {
                const auto* text = static_cast<const QString*>(value.constData());
                // The buffers are indexed by parameter number, so two texts of one statement never
                // share a buffer.
                if (texts.size() <= static_cast<size_t>(index)) {
                    texts.resize(static_cast<size_t>(index) + 1);
                }
                QByteArray& buffer = texts[static_cast<size_t>(index)];
                // requiredSpace gives an upper bound for the encoded size, so the buffer may be
                // longer than the text; the bound length is the distance to the end that
                // appendToBuffer returns.
                QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
                buffer.resize(utf8.requiredSpace(text->size()));
                const char* end = utf8.appendToBuffer(buffer.data(), *text);
                // SQLITE_STATIC makes SQLite read the buffer in place without copying, which is
                // why the buffer must stay unchanged until the statement has stepped.
                sqlite3_bind_text(statement, index, buffer.constData(),
                                  static_cast<int>(end - buffer.constData()), SQLITE_STATIC);
                return;
            }
            break;
        case AttributeType::Integer:
            if (held == QMetaType::LongLong) {
                sqlite3_bind_int64(statement, index,
                                   *static_cast<const qint64*>(value.constData()));
                return;
            }
            break;
        case AttributeType::Boolean:
            if (held == QMetaType::Bool) {
                // A bool converts to 0 or 1 when passed as a 64-bit integer.
                sqlite3_bind_int64(statement, index, *static_cast<const bool*>(value.constData()));
                return;
            }
            break;
        case AttributeType::Double:
            if (held == QMetaType::Double) {
                sqlite3_bind_double(statement, index,
                                    *static_cast<const double*>(value.constData()));
                return;
            }
            break;
        case AttributeType::Date:
            // A date is stored as milliseconds since the epoch; an invalid date falls through to
            // the general conversion.
            if (held == QMetaType::QDateTime) {
                const auto* date = static_cast<const QDateTime*>(value.constData());
                if (date->isValid()) {
                    sqlite3_bind_int64(statement, index, date->toMSecsSinceEpoch());
                    return;
                }
            }
            break;
    }
    // Values held as another type, for example a QString set on an Integer attribute, are
    // converted by PredicateCompiler::storageValue and bound by kind, with SQLite copying any text
    // or blob.
    bindValue(statement, index, PredicateCompiler::storageValue(type, value));
}

// Built once on first use; the function-local static is initialized thread-safely by the language.
const QTimeZone& utcZone() {
    static const QTimeZone utc = QTimeZone::utc();
    return utc;
}

// A stored date as the store reads it: in UTC.
QDateTime storedDate(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, utcZone());
}

// One column of the current row that is not NULL, converted once to the attribute's type.
QVariant readPresentValue(sqlite3_stmt* row, int column, AttributeType type) {
    switch (type) {
        case AttributeType::String: {
            // The text is read before its byte count, so the count is that of the UTF-8 form just
            // produced.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
            return QString::fromUtf8(text, sqlite3_column_bytes(row, column));
        }
        case AttributeType::Integer:
            return static_cast<qint64>(sqlite3_column_int64(row, column));
        case AttributeType::Boolean:
            // Any nonzero stored integer reads as true.
            return sqlite3_column_int64(row, column) != 0;
        case AttributeType::Double:
            return sqlite3_column_double(row, column);
        case AttributeType::Date:
            return storedDate(sqlite3_column_int64(row, column));
    }
    // Reached only for a type outside the switch; the result is an empty QVariant, as for NULL.
    return {};
}

// True when `held` is what readPresentValue() or NULL would give for the column, found without
// converting the column: a fetch that finds a row unchanged makes nothing new of it.
bool holdsStoredValue(const QVariant& held, sqlite3_stmt* row, int column, AttributeType type) {
    // A NULL column matches only an empty QVariant.
    if (sqlite3_column_type(row, column) == SQLITE_NULL) {
        return !held.isValid();
    }
    const void* data = held.constData();
    switch (type) {
        case AttributeType::String: {
            // The held type must be the one readPresentValue() would make: a value held as another
            // type counts as different and is read again, so after takeRowValues every value has
            // its attribute's type.
            if (held.typeId() != QMetaType::QString) {
                return false;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
            // Compares the UTF-16 value with the column's UTF-8 bytes directly, without building a
            // QString.
            return QAnyStringView::equal(*static_cast<const QString*>(data),
                                         QUtf8StringView(text, sqlite3_column_bytes(row, column)));
        }
        case AttributeType::Integer:
            return held.typeId() == QMetaType::LongLong &&
                   *static_cast<const qint64*>(data) == sqlite3_column_int64(row, column);
        case AttributeType::Boolean:
            return held.typeId() == QMetaType::Bool &&
                   *static_cast<const bool*>(data) == (sqlite3_column_int64(row, column) != 0);
        case AttributeType::Double:
            return held.typeId() == QMetaType::Double &&
                   *static_cast<const double*>(data) == sqlite3_column_double(row, column);
        case AttributeType::Date: {
            if (held.typeId() != QMetaType::QDateTime) {
                return false;
            }
            // The time spec of a stored date is found once from a sample date; a held date with
            // the same instant but another spec counts as different, so it is replaced by the UTC
            // form.
            static const Qt::TimeSpec storedSpec = storedDate(0).timeSpec();
            const auto* date = static_cast<const QDateTime*>(data);
            return date->isValid() && date->timeSpec() == storedSpec &&
                   date->toMSecsSinceEpoch() == sqlite3_column_int64(row, column);
        }
    }
    // Reached only for a type outside the switch.
    return false;
}

// Placed straight after "Z_PK" in selects and, with its first two characters cut, as a bare column
// list in the insert, so it begins with a two-character separator.
const std::string& columnList(const EntityDescription& entity) {
    return entity.columnList();
}

// The table is named by the entity name passed through the same quoting as column names.
std::string tableName(const EntityDescription& entity) {
    return PredicateCompiler::columnName(entity.name());
}

// The table lives in the connection's temporary database, so each connection has its own and the
// store's file is not written by it.
std::string pendingTableName(const EntityDescription& entity) {
    return "temp." + PredicateCompiler::columnName("Z_PENDING_" + entity.name());
}

// Integer, Boolean and Date attributes all go to INTEGER columns, a date as its milliseconds.
const char* sqlType(AttributeType type) {
    switch (type) {
        case AttributeType::String:
            return "TEXT";
        case AttributeType::Double:
            return "REAL";
        default:
            return "INTEGER";
    }
}

// The values of a row read by a statement whose first column is the row id.
QVariantList rowValues(const EntityDescription& entity, sqlite3_stmt* row) {
    const auto& attributes = entity.attributes();
    // The list starts with one empty QVariant per attribute, so NULL columns are left as they are;
    // attribute i is column i + 1 since column 0 is the row id.
    QVariantList values(static_cast<qsizetype>(attributes.size()));
    QVariant* value = values.data();
    for (size_t i = 0; i < attributes.size(); ++i) {
        const int column = static_cast<int>(i + 1);
        if (sqlite3_column_type(row, column) != SQLITE_NULL) {
            value[i] = readPresentValue(row, column, attributes[i].type);
        }
    }
    return values;
}

// Makes `values` those of the row read by a statement whose first column is the row id,
// converting only the columns that differ from what they hold.
void takeRowValues(const EntityDescription& entity, sqlite3_stmt* row, QVariantList& values) {
    const auto& attributes = entity.attributes();
    for (size_t i = 0; i < attributes.size(); ++i) {
        const auto index = static_cast<qsizetype>(i);
        const int column = static_cast<int>(index) + 1;
        // For example, an Integer attribute holding 5 whose column still reads 5 keeps its
        // QVariant as it is; only a differing or wrongly typed value is replaced.
        if (!holdsStoredValue(values.at(index), row, column, attributes[i].type)) {
            values[index] = sqlite3_column_type(row, column) == SQLITE_NULL
                                ? QVariant()
                                : readPresentValue(row, column, attributes[i].type);
        }
    }
}

// The positions of the attributes whose values differ from those last read from or written to
// the store; only those in `touched` (bit i: attribute i, the last bit for any past it) can.
std::vector<size_t> changedAttributes(const QVariantList& values, const QVariantList& snapshot,
                                      quint64 touched = ~quint64(0)) {
    std::vector<size_t> changed;
    // Values are compared with QVariant's equality, so a value of the same meaning held as another
    // type counts as changed.
    const auto differs = [&](qsizetype i) {
        if (values.at(i) != snapshot.at(i)) {
            changed.push_back(static_cast<size_t>(i));
        }
    };
    // Only the touched ones are looked at: usually a few of many.
    changed.reserve(static_cast<size_t>(std::popcount(touched)));
    // Bit 63 is masked off since it stands for every attribute from 63 on; rest &= rest - 1 clears
    // the lowest set bit, so touched 0b1010 visits attribute 1, then 3.
    for (quint64 rest = touched & ~(quint64(1) << 63); rest != 0; rest &= rest - 1) {
        const auto i = static_cast<qsizetype>(std::countr_zero(rest));
        // The bits come in ascending order, so the first one past the list ends the loop; the tail
        // below could find nothing either, as the list then has fewer than 63 values.
        if (i >= values.size()) {
            return changed;
        }
        differs(i);
    }
    // With bit 63 set, every attribute from position 63 to the end is compared; the default of all
    // bits set compares every attribute.
    if ((touched >> 63) != 0) {
        for (qsizetype i = 63; i < values.size(); ++i) {
            differs(i);
        }
    }
    return changed;
}

// Builds the ORDER BY clause, or gives nullopt with an UnknownKey error when a sort key is not an
// attribute of the entity. Keys name ASC and age DESC give "ORDER BY <name> ASC, <age> DESC,
// "Z_PK" DESC"; no keys give "ORDER BY "Z_PK" ASC".
std::optional<std::string> orderClause(const FetchRequest& request, const EntityDescription& entity,
                                       Error* error) {
    std::string order;
    for (const SortDescriptor& sort : request.sortDescriptors) {
        if (entity.attribute(sort.key) == nullptr) {
            if (error != nullptr) {
                *error = Error{
                    Error::UnknownKey,
                    QString("%1 has no attribute \"%2\" to sort by").arg(entity.name(), sort.key)};
            }
            return std::nullopt;
        }
        order += PredicateCompiler::columnName(sort.key) + (sort.ascending ? " ASC, " : " DESC, ");
    }
    // Ties go by row id in the direction of the last key, so a descending fetch is the exact
    // reverse of the ascending one and a page can be taken from either end.
    const bool ascending =
        request.sortDescriptors.empty() || request.sortDescriptors.back().ascending;
    return " ORDER BY " + order + "\"Z_PK\"" + (ascending ? " ASC" : " DESC");
}

}  // namespace

// Names of the two notices postChanges posts and keys of their userInfo; ChangesKey is put only in
// the DidSave notice, as a SaveChanges.
const QString ManagedObjectContext::DidSaveNotification = "ManagedObjectContextDidSaveNotification";
const QString ManagedObjectContext::ObjectsDidChangeNotification =
    "ManagedObjectContextObjectsDidChange";
const QString ManagedObjectContext::InsertedObjectsKey = "inserted";
const QString ManagedObjectContext::UpdatedObjectsKey = "updated";
const QString ManagedObjectContext::DeletedObjectsKey = "deleted";
const QString ManagedObjectContext::ChangesKey = "changes";

// Without a coordinator no connection is opened: db_ stays null and openError_ holds the reason,
// which isUsable() reports on each later call; openConnection is given openError_ to fill in the
// same way.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {
    registerReadOnlyConversion();
    if (coordinator_ == nullptr) {
        openError_ = Error{Error::NoStore, "no store coordinator", {}};
        return;
    }
    db_ = coordinator_->openConnection(&openError_);
}

// Rolls back while the connection is still open, then detaches every object so ones still held
// elsewhere no longer point at this context; the cached statements are finalized here, in the
// body, before any member is destroyed.
ManagedObjectContext::~ManagedObjectContext() {
    rollbackTransaction();
    forgetAll();
    statements_.clear();
    readStatements_.clear();
    insertStatements_.clear();
    updateStatements_.clear();
}

// The function-local static makes the registration run once per process, whichever context is
// built first.
void ManagedObjectContext::registerReadOnlyConversion() {
    // A notice that carries a row that can be changed is read the same as one the contexts post.
    static const bool registered = QMetaType::registerConverter<ManagedObjectPtr, ConstObjectPtr>();
    (void)registered;
}

// Gives null for null and for an object of another or of no context.
ManagedObjectPtr ManagedObjectContext::objectForWriting(const ConstObjectPtr& object) {
    if (object == nullptr || object->managedObjectContext() != this) {
        return nullptr;
    }
    // The context owns its objects: it alone hands out the right to change one.
    return std::const_pointer_cast<ManagedObject>(object);
}

// Objects that are not this context's are left out, so the result can be shorter than the input.
ObjectList ManagedObjectContext::objectsForWriting(const ConstObjectList& objects) {
    ObjectList writable;
    writable.reserve(objects.size());
    for (const ConstObjectPtr& object : objects) {
        if (ManagedObjectPtr mine = objectForWriting(object)) {
            writable.push_back(std::move(mine));
        }
    }
    return writable;
}

// Usable exactly when a connection is open; otherwise the error from opening is copied out.
bool ManagedObjectContext::isUsable(Error* error) const {
    if (db_ == nullptr && error != nullptr) {
        *error = openError_;
    }
    return db_ != nullptr;
}

// An unknown entity, or a context without a coordinator, logs a warning and gives null. The new
// object is tracked at once, so the next save inserts it even if nothing is set on it.
ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString& entityName) {
    const EntityDescription* entity =
        coordinator_ != nullptr ? coordinator_->model()->entity(entityName) : nullptr;
    if (entity == nullptr) {
        qWarning("no entity named %s", qUtf8Printable(entityName));
        return nullptr;
    }
    ManagedObjectPtr object = entity->makeObject();
    object->model_ = coordinator_->model();
    object->entity_ = entity;
    object->context_ = this;
    // No snapshot until the first save: nothing of it is stored yet.
    object->values_.resize(static_cast<qsizetype>(entity->attributes().size()));
    object->inserted_ = true;
    track(*object);
    return object;
}

// tracked_ keeps changed_ free of duplicates; changed_ holds strong pointers, so a changed object
// stays alive until it is saved, untracked or the context is reset, even if nobody else holds it.
void ManagedObjectContext::track(ManagedObject& object) {
    if (!object.tracked_) {
        object.tracked_ = true;
        changed_.push_back(object.shared_from_this());
    }
}

// Removal from changed_ is a linear search.
void ManagedObjectContext::untrack(const ManagedObjectPtr& object) {
    if (object->tracked_) {
        object->tracked_ = false;
        std::erase(changed_, object);
    }
}

// A deleted object takes no further changes; an inserted one stays inserted, not updated, so edits
// before its first save still make one INSERT.
void ManagedObjectContext::objectDidChange(ManagedObject& object) {
    if (object.deleted_) {
        return;
    }
    if (!object.inserted_) {
        object.updated_ = true;
    }
    track(object);
}

// Ignores null, foreign and already deleted objects; otherwise the object is tracked so that the
// save deletes its row.
void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (object == nullptr || object->context_ != this || object->deleted_) {
        return;
    }
    object->deleted_ = true;
    if (object->inserted_ && object->rowId_ == 0) {
        // Never written: it simply disappears.
        untrack(object);
        object->context_ = nullptr;
        return;
    }
    track(*object);
}

// A call while a transaction is open does nothing, so a read within a save's transaction joins it
// instead of starting another.
void ManagedObjectContext::beginTransaction(const char* kind) {
    if (!inTransaction_) {
        db_->exec(kind);
        inTransaction_ = true;
    }
}

// Throws the SQLite exception if the commit fails; inTransaction_ is then left set for the
// caller's rollback.
void ManagedObjectContext::commitTransaction() {
    db_->exec("COMMIT");
    inTransaction_ = false;
}

// tryExec does not throw, and the flag is cleared whether or not the rollback ran, so this can be
// called on any failure path and from the destructor.
void ManagedObjectContext::rollbackTransaction() {
    if (inTransaction_ && db_ != nullptr) {
        db_->tryExec("ROLLBACK");
    }
    inTransaction_ = false;
}

// On a hit the statement is reset and its bindings cleared, so each caller starts from a fresh
// statement; clearing the cache finalizes all its statements, so a reference from an earlier call
// must not be kept across a later one.
SQLite::Statement& ManagedObjectContext::statement(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        found->second->reset();
        found->second->clearBindings();
        return *found->second;
    }
    if (statements_.size() >= kStatementCacheLimit) {
        statements_.clear();
    }
    auto inserted = statements_.emplace(sql, std::make_unique<SQLite::Statement>(*db_, sql));
    return *inserted.first->second;
}

// SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused; on failure the
// partial statement is finalized (a no-op for null) and the connection's error is thrown. The
// returned handle finalizes the statement when it goes.
ManagedObjectContext::Prepared ManagedObjectContext::prepare(const std::string& sql) {
    sqlite3_stmt* prepared = nullptr;
    const int result =
        sqlite3_prepare_v3(db_->getHandle(), sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(prepared);
        throw SQLite::Exception(db_->getHandle(), result);
    }
    return Prepared(prepared, &sqlite3_finalize);
}

// A statement of the fetches, kept prepared for the next fetch of the same form; its values are
// read through the C API, converted once into each object.
sqlite3_stmt* ManagedObjectContext::readStatement(const std::string& sql) {
    auto found = readStatements_.find(sql);
    if (found != readStatements_.end()) {
        sqlite3_reset(found->second.get());
        sqlite3_clear_bindings(found->second.get());
        return found->second.get();
    }
    // Clearing finalizes every cached read statement, so a pointer from an earlier call must not
    // be kept across a later one.
    if (readStatements_.size() >= kStatementCacheLimit) {
        readStatements_.clear();
    }
    return readStatements_.emplace(sql, prepare(sql)).first->second.get();
}

// Runs a write statement once and resets it at once, ready for the next run; the result is
// sqlite3_changes(), the number of rows the statement inserted, updated or deleted.
int ManagedObjectContext::stepWrite(sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    // Texts are bound from buffers that the next statement reuses: none stays bound.
    sqlite3_clear_bindings(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        throw SQLite::Exception(db_->getHandle(), result);
    }
    return sqlite3_changes(db_->getHandle());
}

// Steps a read: true for each row, false at the end, which leaves the statement for the caller to
// reset; on an error the statement is reset before the exception is thrown.
bool ManagedObjectContext::stepRow(sqlite3_stmt* statement) {
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result != SQLITE_DONE) {
        sqlite3_reset(statement);
        throw SQLite::Exception(db_->getHandle(), result);
    }
    return false;
}

// Writes one object's row; false when the row of an update no longer holds the values this
// context read (changed or deleted by another connection).
bool ManagedObjectContext::writeObject(ManagedObject& object, std::vector<size_t>& written) {
    const EntityDescription& entity = *object.entity_;
    const auto& attributes = entity.attributes();
    // A delete does not check the row's values: a row already gone deletes nothing and still
    // counts as written.
    if (object.deleted_) {
        if (object.rowId_ != 0) {
            SQLite::Statement& remove =
                statement("DELETE FROM " + tableName(entity) + " WHERE \"Z_PK\" = ?1");
            remove.bind(1, static_cast<int64_t>(object.rowId_));
            remove.exec();
        }
        return true;
    }
    if (object.rowId_ != 0) {
        return updateRow(object, written);
    }
    // try_emplace makes an empty slot for the entity on first use; the INSERT is then prepared
    // once per entity and kept for the context's life. Three attributes give the placeholders "?1,
    // ?2, ?3".
    Prepared& insert =
        insertStatements_.try_emplace(&entity, nullptr, &sqlite3_finalize).first->second;
    if (insert == nullptr) {
        std::string placeholders;
        for (size_t i = 1; i <= attributes.size(); ++i) {
            placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
        }
        insert = prepare("INSERT INTO " + tableName(entity) + " (" + columnList(entity).substr(2) +
                         ") VALUES (" + placeholders + ")");
    }
    for (size_t i = 0; i < attributes.size(); ++i) {
        // No values are bound between two runs: an empty attribute is NULL already.
        const QVariant& value = object.values_.at(static_cast<qsizetype>(i));
        // Empty values stay unbound and so go in as NULL.
        if (value.isValid()) {
            bindStored(insert.get(), static_cast<int>(i + 1), attributes[i].type, value,
                       bindTexts_);
        }
    }
    stepWrite(insert.get());
    // The row id SQLite gave the new row becomes the object's id, and the registry entry makes a
    // later fetch of that row return this same object.
    object.rowId_ = sqlite3_last_insert_rowid(db_->getHandle());
    registry_[RowKey{&entity, object.rowId_}] = object.weak_from_this();
    return true;
}

// Sets the changed columns only, and only where each still holds the value read before.
bool ManagedObjectContext::updateRow(ManagedObject& object, std::vector<size_t>& changed) {
    // The changed positions are returned through the caller's vector, which the save later uses to
    // update the snapshot and report the written attributes.
    changed = changedAttributes(object.values_, object.snapshot_, object.touched_);
    if (changed.empty()) {
        return true;
    }
    const int count = static_cast<int>(changed.size());
    // Where this context saved the row in the current write epoch the row holds the snapshot
    // still: its values need no check.
    const bool unchanged = object.savedEpoch_ == writeEpoch_;
    // The statement's text depends only on the entity, which columns changed and the check.
    std::string& key = updateKey_;
    // The key is made of the entity pointer's bytes, '=' or '?', then the bytes of each changed
    // position; updateKey_ is reused to save an allocation on each update.
    key.assign(reinterpret_cast<const char*>(&object.entity_), sizeof(object.entity_));
    key.push_back(unchanged ? '=' : '?');
    for (const size_t index : changed) {
        key.append(reinterpret_cast<const char*>(&index), sizeof(index));
    }
    auto found = updateStatements_.find(key);
    if (found == updateStatements_.end()) {
        if (updateStatements_.size() >= kStatementCacheLimit) {
            updateStatements_.clear();
        }
        std::string assignments;
        std::string unchangedSince;
        // For count = 2 and columns a, b the text is "UPDATE <table> SET a = ?1, b = ?2 WHERE
        // "Z_PK" = ?3 AND (a IS ?4 OR a IS ?1) AND (b IS ?5 OR b IS ?2)": new values first, then
        // the row id, then the snapshot values; IS treats two NULLs as equal.
        for (int i = 0; i < count; ++i) {
            const std::string& column = object.entity_->columnNames()[changed[i]];
            assignments += (i > 0 ? ", " : "") + column + " = ?" + std::to_string(i + 1);
            // Unchanged since read, or already holding the new value: nothing is overwritten.
            if (!unchanged) {
                unchangedSince += " AND (" + column + " IS ?" + std::to_string(count + i + 2) +
                                  " OR " + column + " IS ?" + std::to_string(i + 1) + ")";
            }
        }
        found = updateStatements_
                    .emplace(key, prepare("UPDATE " + tableName(*object.entity_) + " SET " +
                                          assignments + " WHERE \"Z_PK\" = ?" +
                                          std::to_string(count + 1) + unchangedSince))
                    .first;
    }
    sqlite3_stmt* update = found->second.get();
    const auto& attributes = object.entity_->attributes();
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<qsizetype>(changed[i]);
        const AttributeType type = attributes[changed[i]].type;
        bindStored(update, i + 1, type, object.values_.at(index), bindTexts_);
        if (!unchanged) {
            // The snapshot's values fill the parameters after the row id, matching the check's
            // numbering.
            bindStored(update, count + i + 2, type, object.snapshot_.at(index), bindTexts_);
        }
    }
    sqlite3_bind_int64(update, count + 1, object.rowId_);
    // One changed row means the update went through; none means the row is gone or one of its
    // columns holds a third value.
    return stepWrite(update) == 1;
}

void ManagedObjectContext::followWriteEpoch() {
    if (!rowsChangeOnlyWhenWritten_) {
        SQLite::Statement& schema = statement(
            "SELECT 1 FROM sqlite_master WHERE type = 'trigger' OR sql LIKE "
            "'%REFERENCES%' LIMIT 1");
        rowsChangeOnlyWhenWritten_ = !schema.executeStep();
        schema.reset();
    }
    const std::optional<qint64> version = storeVersion();
    // A new epoch makes every savedEpoch_ stale, so every update of this save checks the values it
    // read.
    if (!*rowsChangeOnlyWhenWritten_ || !version || !writeVersion_ || *version != *writeVersion_) {
        ++writeEpoch_;
    }
    // The version is kept only when rows change only when written; otherwise nothing is kept and
    // every save starts a new epoch.
    writeVersion_ = *rowsChangeOnlyWhenWritten_ ? version : std::nullopt;
}

// Writes every changed object inside one transaction and returns true with the transaction still
// open, for the caller to commit. Writing goes on after a conflict so the error lists every
// conflicting object; any conflict or SQLite error rolls everything back through undoWrites().
bool ManagedObjectContext::writePendingChanges(Error* error) {
    if (!isUsable(error)) {
        return false;
    }
    try {
        beginTransaction();
        followWriteEpoch();
        std::vector<ManagedObjectPtr> conflicts;
        // written_ runs parallel to changed_: entry i receives the attributes the update of object
        // i wrote.
        written_.assign(changed_.size(), {});
        for (size_t i = 0; i < changed_.size(); ++i) {
            if (!writeObject(*changed_[i], written_[i])) {
                conflicts.push_back(changed_[i]);
            }
        }
        if (conflicts.empty()) {
            return true;
        }
        if (error != nullptr) {
            *error = Error{Error::SaveConflict,
                           QString("%1 row(s) changed or deleted elsewhere since they were read, "
                                   "the first a row of %2")
                               .arg(conflicts.size())
                               .arg(conflicts.front()->entityName()),
                           conflicts};
        }
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
    }
    undoWrites();
    return false;
}

// The rolled-back inserts no longer exist, so each such object loses its row id and registry entry
// and is inserted afresh by the next save.
void ManagedObjectContext::undoWrites() {
    rollbackTransaction();
    for (const ManagedObjectPtr& object : changed_) {
        if (object->inserted_ && object->rowId_ != 0) {
            registry_.erase(RowKey{object->entity_, object->rowId_});
            object->rowId_ = 0;
        }
    }
}

namespace {

// Full syncs for one commit; the connection is back to normal ones before anybody hears of it.
class FullSyncForCommit {
  public:
    explicit FullSyncForCommit(SQLite::Database* db) : db_(db) {
        if (db_ != nullptr) {
            db_->tryExec("PRAGMA synchronous = FULL");
        }
    }
    ~FullSyncForCommit() { end(); }
    FullSyncForCommit(const FullSyncForCommit&) = delete;
    FullSyncForCommit& operator=(const FullSyncForCommit&) = delete;
    void end() {
        if (db_ != nullptr) {
            db_->tryExec("PRAGMA synchronous = NORMAL");
        }
        db_ = nullptr;
    }

  private:
    SQLite::Database* db_;
};

}  // namespace

// Saves with the connection's normal sync setting.
bool ManagedObjectContext::save(Error* error) {
    return saveChanges(error, false);
}

// Saves with synchronous FULL for this commit only.
bool ManagedObjectContext::saveDurably(Error* error) {
    return saveChanges(error, true);
}

// Nothing of this context is touched after the DidSave notice: an observer may delete it (a
// logout inside the notice).
bool ManagedObjectContext::saveChanges(Error* error, bool durable) {
    // With nothing changed, no transaction is begun and no notice is posted; the result only
    // reports whether the connection is usable.
    if (changed_.empty()) {
        return isUsable(error);
    }
    FullSyncForCommit fullSync(durable ? db_.get() : nullptr);
    Error failure;
    bool wrote = writePendingChanges(&failure);
    // Under KeepChanges one retry is made: each conflicting object takes the stored values as its
    // snapshot, keeping its own changes, and the whole write runs again in a new transaction. A
    // second failure is returned.
    if (!wrote && failure.code == Error::SaveConflict && mergePolicy_ == MergePolicy::KeepChanges) {
        for (const ManagedObjectPtr& object : failure.conflictingObjects) {
            refreshObject(object, true);
        }
        wrote = writePendingChanges(&failure);
    }
    if (!wrote) {
        if (error != nullptr) {
            *error = failure;
        }
        return false;
    }
    // Which attributes each update wrote, as the writes found them.
    std::vector<std::vector<size_t>> written = std::move(written_);
    written_.clear();
    try {
        commitTransaction();
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
        // After a failed commit the objects stay tracked, so a later save tries them again.
        undoWrites();
        return false;
    }
    // Normal syncing is back before any observer hears of the save.
    fullSync.end();
    QVariantList inserted;
    QVariantList updated;
    QVariantList deleted;
    // Filled in place inside the notice's value: its rows are never copied.
    QVariant changesValue = QVariant::fromValue(SaveChanges{coordinator_->storePath(), {}, {}, {}});
    // The reference points into the notice's own value, which was just made and is not shared, so
    // filling it fills the notice.
    SaveChanges& changes = *static_cast<SaveChanges*>(changesValue.data());
    size_t insertedCount = 0;
    for (const ManagedObjectPtr& object : changed_) {
        // Counts the inserted objects that are not also deleted, for the reserves below.
        insertedCount += object->inserted_ && !object->deleted_ ? 1 : 0;
    }
    inserted.reserve(static_cast<qsizetype>(insertedCount));
    changes.inserted.reserve(insertedCount);
    // At most: some of the other rows are deleted or kept their values.
    updated.reserve(static_cast<qsizetype>(changed_.size() - insertedCount));
    changes.updated.reserve(changed_.size() - insertedCount);
    // Each tracked object is settled: deleted ones leave the registry and the context, reported as
    // deleted only when they were not new in this save; inserted ones report every attribute with
    // a value; updates are reported only when a column was written.
    for (size_t i = 0; i < changed_.size(); ++i) {
        const ManagedObjectPtr& object = changed_[i];
        const QVariant handle = QVariant::fromValue(ConstObjectPtr(object));
        RowChange row{object->entityName(), object->rowId_, {}, {}};
        if (object->deleted_) {
            if (!object->inserted_) {
                deleted.append(handle);
                changes.deleted.push_back(row);
            }
            registry_.erase(RowKey{object->entity_, object->rowId_});
            object->context_ = nullptr;
        } else if (object->inserted_) {
            inserted.append(handle);
            row.values = object->values_;
            row.written.reserve(static_cast<size_t>(row.values.size()));
            // For example, values (x, empty, 3) give written positions 0 and 2.
            for (qsizetype a = 0; a < row.values.size(); ++a) {
                if (row.values.at(a).isValid()) {
                    row.written.push_back(static_cast<size_t>(a));
                }
            }
            changes.inserted.push_back(std::move(row));
            object->savedEpoch_ = writeEpoch_;
        } else if (!written[i].empty()) {
            // Saved in this epoch: the next save in the same epoch can skip the value check for
            // this row.
            object->savedEpoch_ = writeEpoch_;
            updated.append(handle);
            // Only the written attributes differed: the snapshot takes them in its own list,
            // so that the next change does not copy every value again.
            for (const size_t a : written[i]) {
                const auto index = static_cast<qsizetype>(a);
                object->snapshot_[index] = object->values_.at(index);
            }
            row.values = object->values_;
            row.written = std::move(written[i]);
            changes.updated.push_back(std::move(row));
        }
        // Inserted and deleted objects take all their values as the snapshot.
        if (object->inserted_ || object->deleted_) {
            object->snapshot_ = object->values_;
        }
        // Every flag is cleared, so the object is untracked until its next change.
        object->touched_ = 0;
        object->inserted_ = object->updated_ = object->tracked_ = false;
    }
    changed_.clear();
    // The rows inserted are known by their ids now: the entries of rows nobody holds any more go,
    // so that a long run of inserts does not keep one for each.
    pruneRegistry();
    postChanges(DidSaveNotification, inserted, updated, deleted, &changesValue);
    return true;
}

// Posts nothing when all three lists are empty; this context is the notice's object, which lets
// mergeChangesFromContextDidSaveNotification skip its own notices.
void ManagedObjectContext::postChanges(const QString& name, const QVariantList& inserted,
                                       const QVariantList& updated, const QVariantList& deleted,
                                       const QVariant* changes) {
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty()) {
        return;
    }
    QVariantMap userInfo{
        {InsertedObjectsKey, inserted}, {UpdatedObjectsKey, updated}, {DeletedObjectsKey, deleted}};
    if (changes != nullptr) {
        userInfo.insert(ChangesKey, *changes);
    }
    foundation::NotificationCenter::defaultCenter().post(name, this, userInfo);
}

// Marks the object deleted and detaches it, so deleteObject, objectDidChange and refreshObject
// ignore it from then on; it does not untrack it, which callers do first where needed.
void ManagedObjectContext::forgetObject(ManagedObject& object) {
    registry_.erase(RowKey{object.entity_, object.rowId_});
    object.deleted_ = true;
    object.inserted_ = object.updated_ = false;
    object.context_ = nullptr;
}

// Detaches every registered object still alive and every tracked object, then forgets them all;
// unsaved changes are dropped.
void ManagedObjectContext::forgetAll() {
    for (auto& [key, weak] : registry_) {
        if (auto object = weak.lock()) {
            object->context_ = nullptr;
        }
    }
    for (const ManagedObjectPtr& object : changed_) {
        object->context_ = nullptr;
        object->tracked_ = false;
    }
    registry_.clear();
    changed_.clear();
}

// Any open transaction is rolled back and every object detached; later fetches make new objects
// for the rows.
void ManagedObjectContext::reset() {
    rollbackTransaction();
    forgetAll();
}

std::optional<qint64> ManagedObjectContext::storeVersion() {
    if (db_ == nullptr) {
        return std::nullopt;
    }
    try {
        sqlite3_stmt* read = readStatement("PRAGMA data_version");
        const std::optional<qint64> version =
            stepRow(read) ? std::optional<qint64>(sqlite3_column_int64(read, 0)) : std::nullopt;
        sqlite3_reset(read);
        return version;
    } catch (const SQLite::Exception& exception) {
        qWarning("cannot read the store's version: %s", exception.what());
        return std::nullopt;
    }
}

// Reads the object's row again; null, foreign, never-written objects and a closed connection are
// ignored, and a read error only logs. A row that is gone makes the object untracked and
// forgotten.
void ManagedObjectContext::refreshObject(const ManagedObjectPtr& object, bool keepChanges) {
    if (object == nullptr || object->context_ != this || object->rowId_ == 0 || db_ == nullptr) {
        return;
    }
    const EntityDescription& entity = *object->entity_;
    std::optional<QVariantList> stored;
    try {
        sqlite3_stmt* read = readStatement("SELECT \"Z_PK\"" + columnList(entity) + " FROM " +
                                           tableName(entity) + " WHERE \"Z_PK\" = ?1");
        sqlite3_bind_int64(read, 1, object->rowId_);
        if (stepRow(read)) {
            stored = rowValues(entity, read);
        }
        sqlite3_reset(read);
    } catch (const SQLite::Exception& exception) {
        qWarning("cannot refresh a row of %s: %s", qUtf8Printable(entity.name()), exception.what());
        return;
    }
    if (!stored) {
        untrack(object);
        forgetObject(*object);
        return;
    }
    // For example, snapshot (a 1, b 2), values (a 5, b 2) and stored (a 1, b 7) give values (a 5,
    // b 7) and snapshot (a 1, b 7); the next save sets a to 5 where it still holds 1.
    if (keepChanges && object->tracked_ && !object->deleted_) {
        // The stored values become the snapshot, so the kept changes win the next save.
        QVariantList values = *stored;
        for (const size_t a : changedAttributes(object->values_, object->snapshot_)) {
            values[static_cast<qsizetype>(a)] = object->values_.at(static_cast<qsizetype>(a));
        }
        object->snapshot_ = *stored;
        object->values_ = values;
        // Epoch 0 forces the next update of this row to check its values.
        object->savedEpoch_ = 0;
        return;
    }
    // Changes are discarded: the object is untracked, a pending delete is dropped, and the stored
    // values become both its values and its snapshot.
    untrack(object);
    object->deleted_ = object->updated_ = false;
    object->values_ = *stored;
    object->snapshot_ = object->values_;
    object->touched_ = 0;
    object->savedEpoch_ = 0;
}

// Drops the entries of objects nobody holds any more, then sets the next threshold to twice what
// remains, at least 1024: 3000 live entries give the next prune at 6000.
void ManagedObjectContext::pruneRegistry() {
    if (registry_.size() < registryPruneSize_) {
        return;
    }
    std::erase_if(registry_, [](const auto& entry) { return entry.second.expired(); });
    registryPruneSize_ = std::max<size_t>(1024, registry_.size() * 2);
}

// Gives null when the row has no entry or its object is gone.
ManagedObjectPtr ManagedObjectContext::registeredObject(const EntityDescription& entity,
                                                        qint64 rowId) const {
    auto found = registry_.find(RowKey{&entity, rowId});
    return found != registry_.end() ? found->second.lock() : nullptr;
}

// The object's values are left for the caller to fill.
ManagedObjectPtr ManagedObjectContext::makeObjectOfRow(const EntityDescription& entity,
                                                       qint64 rowId) {
    ManagedObjectPtr object = entity.makeObject();
    object->model_ = coordinator_->model();
    object->entity_ = &entity;
    object->context_ = this;
    object->rowId_ = rowId;
    return object;
}

// The values start empty, one per attribute; the registry keeps only a weak pointer, so the
// returned pointer is what keeps the object alive.
ManagedObjectPtr ManagedObjectContext::makeRegisteredObject(const EntityDescription& entity,
                                                            qint64 rowId) {
    ManagedObjectPtr object = makeObjectOfRow(entity, rowId);
    object->values_.resize(static_cast<qsizetype>(entity.attributes().size()));
    registry_[RowKey{&entity, rowId}] = object;
    return object;
}

// Column 0 holds a row id, or a pending table key; a row of the pending table gives this context's
// own object.
ManagedObjectPtr ManagedObjectContext::objectForRow(const EntityDescription& entity,
                                                    sqlite3_stmt* row, const PendingRows& pending) {
    const qint64 key = sqlite3_column_int64(row, 0);
    if (!pending.empty()) {
        if (auto found = pending.find(key); found != pending.end()) {
            return found->second;  // this context's own unsaved values
        }
    }
    // One lookup finds the entry or makes an empty one; an empty or expired entry gets a new
    // object below.
    auto [slot, added] = registry_.try_emplace(RowKey{&entity, key});
    ManagedObjectPtr object = added ? nullptr : slot->second.lock();
    // An object with unsaved changes is returned with its values untouched, so a fetch never
    // overwrites them.
    if (object != nullptr && object->tracked_) {
        return object;
    }
    if (object == nullptr) {
        object = makeObjectOfRow(entity, key);
        slot->second = object;
        object->values_ = rowValues(entity, row);
    } else {
        // Not changed here: its values are its snapshot, and usually still the stored ones.
        takeRowValues(entity, row, object->values_);
    }
    object->snapshot_ = object->values_;
    object->touched_ = 0;
    object->savedEpoch_ = 0;
    return object;
}

// Gives null, with an UnknownEntity error, for an unknown name or a context without a coordinator.
const EntityDescription* ManagedObjectContext::entityNamed(const QString& name,
                                                           Error* error) const {
    const EntityDescription* entity =
        coordinator_ != nullptr ? coordinator_->model()->entity(name) : nullptr;
    if (entity == nullptr && error != nullptr) {
        *error = Error{Error::UnknownEntity, QString("no entity named \"%1\"").arg(name)};
    }
    return entity;
}

// Both the predicate and the sort order are compiled before the connection is checked; any failure
// gives nullopt with the error set.
std::optional<ObjectList> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                    Error* error) {
    const EntityDescription* entity = entityNamed(request.entityName, error);
    if (entity == nullptr) {
        return std::nullopt;
    }
    const auto condition = PredicateCompiler::compile(request.predicate, *entity, error);
    const auto order = orderClause(request, *entity, error);
    if (!condition || !order || !isUsable(error)) {
        return std::nullopt;
    }
    return runFetch(request, *entity, *condition, *order, error);
}

// Counts every match: limit and offset are dropped, and this context's unsaved changes always
// count, whatever the request says about them.
std::optional<qint64> ManagedObjectContext::countForFetchRequest(const FetchRequest& request,
                                                                 Error* error) {
    const EntityDescription* entity = entityNamed(request.entityName, error);
    if (entity == nullptr) {
        return std::nullopt;
    }
    const auto condition = PredicateCompiler::compile(request.predicate, *entity, error);
    if (!condition || !isUsable(error)) {
        return std::nullopt;
    }
    FetchRequest whole = request;
    whole.fetchLimit = 0;
    whole.fetchOffset = 0;
    return readWithPending(*entity, true, error, [&](const PendingRows&, bool withPending) {
        sqlite3_stmt* query = readStatement(
            "SELECT COUNT(*) FROM (" + fetchSql(whole, *entity, *condition, "", withPending) + ")");
        for (size_t i = 0; i < condition->bindings.size(); ++i) {
            bindValue(query, static_cast<int>(i + 1), condition->bindings[i]);
        }
        const qint64 count = stepRow(query) ? sqlite3_column_int64(query, 0) : 0;
        sqlite3_reset(query);
        return count;
    });
}

// Deleted objects are included: they hide their stored rows in the pending table.
ObjectList ManagedObjectContext::pendingObjectsOf(const EntityDescription& entity) const {
    ObjectList pending;
    for (const ManagedObjectPtr& object : changed_) {
        if (object->entity_ == &entity) {
            pending.push_back(object);
        }
    }
    return pending;
}

// Unsaved changes are never written to the store before the save: the changed rows of the
// entity go into a table of this connection's own temporary database, which the query reads
// in place of their stored rows. The store's write lock is never taken.
ManagedObjectContext::PendingRows ManagedObjectContext::fillPendingTable(
    const EntityDescription& entity, const ObjectList& objects) {
    const std::string table = pendingTableName(entity);
    const auto& attributes = entity.attributes();
    // Each entity's table is made once per context; its columns are "Z_PK", "Z_SHOW" and then the
    // attributes in order, matching columnList.
    if (pendingTables_.count(&entity) == 0) {
        std::string columns;
        for (const auto& attribute : attributes) {
            columns += ", " + PredicateCompiler::columnName(attribute.name) + " " +
                       sqlType(attribute.type);
        }
        db_->exec("CREATE TEMP TABLE IF NOT EXISTS " + table +
                  " (\"Z_PK\" INTEGER PRIMARY KEY, \"Z_SHOW\" INTEGER" + columns + ")");
        pendingTables_.insert(&entity);
    }
    // Emptied on each call, so the table holds only the objects given now.
    statement("DELETE FROM " + table).exec();
    std::string placeholders;
    // Parameter 1 is the key, 2 the show flag, and 3 onward the attributes in order.
    for (size_t i = 1; i <= attributes.size() + 2; ++i) {
        placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
    }
    const std::string insertSql = "INSERT INTO " + table + " (\"Z_PK\", \"Z_SHOW\"" +
                                  columnList(entity) + ") VALUES (" + placeholders + ")";
    PendingRows rows;
    qint64 unsavedKey = kUnsavedRowKeyBase;
    for (const ManagedObjectPtr& object : objects) {
        // Unsaved objects are numbered from kUnsavedRowKeyBase in the order given: the first gets
        // the base, the second the base plus one.
        const qint64 key = object->rowId_ != 0 ? object->rowId_ : unsavedKey++;
        SQLite::Statement& insert = statement(insertSql);
        insert.bind(1, static_cast<int64_t>(key));
        // A deleted object gets Z_SHOW 0: its row still hides the stored one but is never listed.
        insert.bind(2, object->deleted_ ? 0 : 1);
        for (size_t i = 0; i < attributes.size(); ++i) {
            bindValue(insert, static_cast<int>(i + 3),
                      PredicateCompiler::storageValue(
                          attributes[i].type, object->values_.at(static_cast<qsizetype>(i))));
        }
        insert.exec();
        // The map lets a result row's key find its object again.
        rows.emplace(key, object);
    }
    return rows;
}

// With pending rows the SQL is "SELECT "Z_PK", <columns> FROM <table> WHERE "Z_PK" NOT IN (SELECT
// "Z_PK" FROM <pending>) AND (<condition>) UNION ALL SELECT ... FROM <pending> WHERE "Z_SHOW" AND
// (<condition>)", followed by the order and paging; the condition's text appears twice with one
// set of bindings.
std::string ManagedObjectContext::fetchSql(const FetchRequest& request,
                                           const EntityDescription& entity,
                                           const CompiledPredicate& condition,
                                           const std::string& order, bool withPending) const {
    const std::string select = "SELECT \"Z_PK\"" + columnList(entity) + " FROM ";
    std::string sql = select + tableName(entity) + " WHERE ";
    if (withPending) {
        const std::string pending = pendingTableName(entity);
        sql += "\"Z_PK\" NOT IN (SELECT \"Z_PK\" FROM " + pending + ") AND (" + condition.sql +
               ") UNION ALL " + select + pending + " WHERE \"Z_SHOW\" AND (" + condition.sql + ")";
    } else {
        sql += condition.sql;
    }
    sql += order;
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        const size_t limit = condition.bindings.size() + 1;
        // Limit and offset take the two parameters after the condition's bindings.
        sql += " LIMIT ?" + std::to_string(limit) + " OFFSET ?" + std::to_string(limit + 1);
    }
    return sql;
}

// Runs a read, within a deferred transaction and with the entity's unsaved objects in the pending
// table when includePending is set and there are any; otherwise the read runs as it is. An SQLite
// error rolls back and gives nullopt.
template <typename Read>
auto ManagedObjectContext::readWithPending(const EntityDescription& entity, bool includePending,
                                           Error* error, Read read)
    -> std::optional<decltype(read(PendingRows{}, false))> {
    const ObjectList pendingObjects = includePending ? pendingObjectsOf(entity) : ObjectList{};
    const bool withPending = !pendingObjects.empty();
    try {
        PendingRows pending;
        if (withPending) {
            // A read transaction: the temporary table and the query see one state of the store.
            beginTransaction("BEGIN DEFERRED");
            pending = fillPendingTable(entity, pendingObjects);
        }
        auto result = read(pending, withPending);
        if (withPending) {
            commitTransaction();
        }
        return result;
    } catch (const SQLite::Exception& exception) {
        rollbackTransaction();
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
        return std::nullopt;
    }
}

std::optional<ObjectList> ManagedObjectContext::runFetch(const FetchRequest& request,
                                                         const EntityDescription& entity,
                                                         const CompiledPredicate& condition,
                                                         const std::string& order, Error* error) {
    auto results = readWithPending(
        entity, request.includesPendingChanges, error,
        [&](const PendingRows& pending, bool withPending) {
            sqlite3_stmt* query =
                readStatement(fetchSql(request, entity, condition, order, withPending));
            for (size_t i = 0; i < condition.bindings.size(); ++i) {
                bindValue(query, static_cast<int>(i + 1), condition.bindings[i]);
            }
            if (request.fetchLimit > 0 || request.fetchOffset > 0) {
                const int limit = static_cast<int>(condition.bindings.size()) + 1;
                // A limit of -1 means no limit to SQLite, and a negative offset becomes 0: limit 0
                // and offset 20 give LIMIT -1 OFFSET 20.
                sqlite3_bind_int64(query, limit, request.fetchLimit > 0 ? request.fetchLimit : -1);
                sqlite3_bind_int64(query, limit + 1, std::max(0, request.fetchOffset));
            }
            ObjectList rows;
            while (stepRow(query)) {
                rows.push_back(objectForRow(entity, query, pending));
            }
            sqlite3_reset(query);
            return rows;
        });
    // The registry is pruned only after a fetch that succeeded.
    if (results) {
        pruneRegistry();
    }
    return results;
}

// Keeps the candidates of the request's entity that are not deleted and match its predicate, in
// the order given; an empty predicate keeps all of them. The predicate is run by SQLite over the
// pending table filled with the candidates' current values.
std::optional<ConstObjectList> ManagedObjectContext::objectsMatching(
    const FetchRequest& request, const ConstObjectList& candidates, Error* error) {
    const EntityDescription* entity = entityNamed(request.entityName, error);
    if (entity == nullptr) {
        return std::nullopt;
    }
    const auto condition = PredicateCompiler::compile(request.predicate, *entity, error);
    if (!condition || !isUsable(error)) {
        return std::nullopt;
    }
    ObjectList ofEntity;
    for (const ConstObjectPtr& object : candidates) {
        if (object != nullptr && object->entity_ == entity && !object->deleted_) {
            ofEntity.push_back(std::const_pointer_cast<ManagedObject>(object));
        }
    }
    if (ofEntity.empty() || request.predicate.isEmpty()) {
        return readOnly(ofEntity);
    }
    try {
        // The predicate is judged by SQLite on the objects' own values, as a fetch would.
        beginTransaction("BEGIN DEFERRED");
        const PendingRows rows = fillPendingTable(*entity, ofEntity);
        SQLite::Statement& query = statement("SELECT \"Z_PK\" FROM " + pendingTableName(*entity) +
                                             " WHERE " + condition->sql);
        for (size_t i = 0; i < condition->bindings.size(); ++i) {
            bindValue(query, static_cast<int>(i + 1), condition->bindings[i]);
        }
        std::unordered_set<const ManagedObject*> matching;
        while (query.executeStep()) {
            // Each key from the pending table leads back to its object through the map.
            matching.insert(rows.at(query.getColumn(0).getInt64()).get());
        }
        query.reset();
        commitTransaction();
        std::erase_if(ofEntity,
                      [&](const auto& object) { return matching.count(object.get()) == 0; });
        return readOnly(ofEntity);
    } catch (const SQLite::Exception& exception) {
        rollbackTransaction();
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
        return std::nullopt;
    }
}

// Notices posted by this context are ignored; only a notice carrying a SaveChanges is merged.
void ManagedObjectContext::mergeChangesFromContextDidSaveNotification(
    const foundation::Notification& notice) {
    if (notice.object == this) {
        return;
    }
    const QVariant changes = notice.userInfo.value(ChangesKey);
    if (changes.canConvert<SaveChanges>()) {
        mergeChanges(changes.value<SaveChanges>());
    }
}

// Applies another context's save to this one's registered objects; a save of another store is
// ignored. Rows nobody here holds are skipped, as a later fetch reads them anyway.
void ManagedObjectContext::mergeChanges(const SaveChanges& changes) {
    if (coordinator_ == nullptr || changes.storePath != coordinator_->storePath()) {
        return;
    }
    const ManagedObjectModel& model = *coordinator_->model();
    QVariantList inserted;
    QVariantList updated;
    QVariantList deleted;
    for (const RowChange& row : changes.updated) {
        const EntityDescription* entity = model.entity(row.entityName);
        ManagedObjectPtr object =
            entity != nullptr ? registeredObject(*entity, row.rowId) : nullptr;
        if (object == nullptr || object->deleted_) {
            continue;
        }
        bool took = false;
        for (const size_t a : row.written) {
            const auto index = static_cast<qsizetype>(a);
            // An attribute changed here keeps its old snapshot, so saving it is a conflict.
            if (index < row.values.size() && index < object->values_.size() &&
                object->values_.at(index) == object->snapshot_.at(index)) {
                object->values_[index] = row.values.at(index);
                object->snapshot_[index] = row.values.at(index);
                // Epoch 0 makes the next save of this row check its values.
                object->savedEpoch_ = 0;
                took = true;
            }
        }
        if (took) {
            updated.append(QVariant::fromValue(ConstObjectPtr(object)));
        }
    }
    for (const RowChange& row : changes.deleted) {
        const EntityDescription* entity = model.entity(row.entityName);
        ManagedObjectPtr object =
            entity != nullptr ? registeredObject(*entity, row.rowId) : nullptr;
        // An object changed here is kept; its next save finds the row gone and reports a conflict
        // if it updates it.
        if (object != nullptr && !object->tracked_) {
            forgetObject(*object);
            deleted.append(QVariant::fromValue(ConstObjectPtr(object)));
        }
    }
    for (const RowChange& row : changes.inserted) {
        const EntityDescription* entity = model.entity(row.entityName);
        // A row already registered here, such as one this context read after the other's commit,
        // is left as it is.
        if (entity == nullptr || registeredObject(*entity, row.rowId) != nullptr) {
            continue;
        }
        ManagedObjectPtr object = makeRegisteredObject(*entity, row.rowId);
        for (const size_t a : row.written) {
            const auto index = static_cast<qsizetype>(a);
            if (index < row.values.size() && index < object->values_.size()) {
                object->values_[index] = row.values.at(index);
            }
        }
        // The new object is registered and untracked, its snapshot equal to the written values.
        object->snapshot_ = object->values_;
        inserted.append(QVariant::fromValue(ConstObjectPtr(object)));
    }
    // ObjectsDidChange carries no ChangesKey, so no context merges it in turn.
    postChanges(ObjectsDidChangeNotification, inserted, updated, deleted, nullptr);
}

}  // namespace coredata
