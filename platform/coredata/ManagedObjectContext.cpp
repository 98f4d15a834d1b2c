#include "platform/coredata/ManagedObjectContext.h"

#include "platform/coredata/PredicateCompiler.h"
#include "platform/foundation/NotificationCenter.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QTimeZone>

namespace coredata {
namespace {

constexpr size_t kStatementCacheLimit = 128;

Error sqliteError(const SQLite::Exception& exception) {
    return Error{exception.getExtendedErrorCode(), QString::fromUtf8(exception.what())};
}

void bindValue(SQLite::Statement& statement, int index, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            statement.bind(index);
            break;
        case QMetaType::Bool:
            statement.bind(index, static_cast<int64_t>(value.toBool() ? 1 : 0));
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            statement.bind(index, static_cast<int64_t>(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            statement.bind(index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
            break;
        }
        default:
            statement.bind(index, value.toString().toStdString());
            break;
    }
}

QVariant readValue(const SQLite::Column& column, AttributeType type) {
    if (column.isNull()) {
        return {};
    }
    switch (type) {
        case AttributeType::String:
            return QString::fromUtf8(column.getText());
        case AttributeType::Integer:
            return static_cast<qint64>(column.getInt64());
        case AttributeType::Boolean:
            return column.getInt64() != 0;
        case AttributeType::Double:
            return column.getDouble();
        case AttributeType::Date:
            return QDateTime::fromMSecsSinceEpoch(column.getInt64(), QTimeZone::utc());
    }
    return {};
}

std::string columnList(const EntityDescription& entity) {
    std::string columns;
    for (const auto& attribute : entity.attributes()) {
        columns += ", " + PredicateCompiler::columnName(attribute.name);
    }
    return columns;
}

std::string tableName(const EntityDescription& entity) {
    return PredicateCompiler::columnName(entity.name());
}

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
    return " ORDER BY " + order + "\"Z_PK\" ASC";
}

}  // namespace

const QString ManagedObjectContext::DidSaveNotification = "ManagedObjectContextDidSaveNotification";
const QString ManagedObjectContext::InsertedObjectsKey = "inserted";
const QString ManagedObjectContext::UpdatedObjectsKey = "updated";
const QString ManagedObjectContext::DeletedObjectsKey = "deleted";

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {
    if (coordinator_ == nullptr) {
        openError_ = Error{Error::NoStore, "no store coordinator"};
        return;
    }
    db_ = coordinator_->openConnection(&openError_);
}

ManagedObjectContext::~ManagedObjectContext() {
    rollbackTransaction();
    forgetAll();
    statements_.clear();
}

bool ManagedObjectContext::isUsable(Error* error) const {
    if (db_ == nullptr && error != nullptr) {
        *error = openError_;
    }
    return db_ != nullptr;
}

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
    object->inserted_ = true;
    track(*object);
    return object;
}

void ManagedObjectContext::track(ManagedObject& object) {
    if (changedSet_.insert(&object).second) {
        changed_.push_back(object.shared_from_this());
    }
}

void ManagedObjectContext::objectDidChange(ManagedObject& object) {
    if (object.deleted_) {
        return;
    }
    if (!object.inserted_) {
        object.updated_ = true;
    }
    track(object);
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (object == nullptr || object->context_ != this || object->deleted_) {
        return;
    }
    object->deleted_ = true;
    if (object->inserted_ && object->rowId_ == 0) {
        // Never written: it simply disappears.
        changedSet_.erase(object.get());
        std::erase(changed_, object);
        object->context_ = nullptr;
        return;
    }
    track(*object);
}

void ManagedObjectContext::beginTransaction() {
    if (!inTransaction_) {
        db_->exec("BEGIN IMMEDIATE");
        inTransaction_ = true;
    }
}

void ManagedObjectContext::rollbackTransaction() {
    if (inTransaction_ && db_ != nullptr) {
        db_->tryExec("ROLLBACK");
    }
    inTransaction_ = false;
}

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

void ManagedObjectContext::writeObject(ManagedObject& object) {
    const EntityDescription& entity = *object.entity_;
    const auto& attributes = entity.attributes();
    if (object.deleted_) {
        if (object.rowId_ != 0) {
            SQLite::Statement& remove =
                statement("DELETE FROM " + tableName(entity) + " WHERE \"Z_PK\" = ?1");
            remove.bind(1, static_cast<int64_t>(object.rowId_));
            remove.exec();
        }
        return;
    }
    const bool isNewRow = object.rowId_ == 0;
    std::string sql;
    if (isNewRow) {
        std::string placeholders;
        for (size_t i = 1; i <= attributes.size(); ++i) {
            placeholders += (i > 1 ? ", ?" : "?") + std::to_string(i);
        }
        sql = "INSERT INTO " + tableName(entity) + " (" + columnList(entity).substr(2) +
              ") VALUES (" + placeholders + ")";
    } else {
        std::string assignments;
        for (size_t i = 0; i < attributes.size(); ++i) {
            assignments += (i > 0 ? ", " : "") + PredicateCompiler::columnName(attributes[i].name) +
                           " = ?" + std::to_string(i + 1);
        }
        sql = "UPDATE " + tableName(entity) + " SET " + assignments + " WHERE \"Z_PK\" = ?" +
              std::to_string(attributes.size() + 1);
    }
    SQLite::Statement& write = statement(sql);
    for (size_t i = 0; i < attributes.size(); ++i) {
        bindValue(write, static_cast<int>(i + 1),
                  PredicateCompiler::storageValue(attributes[i].type,
                                                  object.values_.value(attributes[i].name)));
    }
    if (!isNewRow) {
        write.bind(static_cast<int>(attributes.size() + 1), static_cast<int64_t>(object.rowId_));
    }
    write.exec();
    if (isNewRow) {
        object.rowId_ = db_->getLastInsertRowid();
        registry_[RowKey{&entity, object.rowId_}] = object.weak_from_this();
    }
}

bool ManagedObjectContext::writePendingChanges(Error* error) {
    if (!isUsable(error)) {
        return false;
    }
    try {
        beginTransaction();
        for (const ManagedObjectPtr& object : changed_) {
            writeObject(*object);
        }
        return true;
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
        undoWrites();
        return false;
    }
}

void ManagedObjectContext::undoWrites() {
    rollbackTransaction();
    for (const ManagedObjectPtr& object : changed_) {
        if (object->inserted_ && object->rowId_ != 0) {
            registry_.erase(RowKey{object->entity_, object->rowId_});
            object->rowId_ = 0;
        }
    }
}

bool ManagedObjectContext::save(Error* error) {
    if (changed_.empty()) {
        return isUsable(error);
    }
    if (!writePendingChanges(error)) {
        return false;
    }
    try {
        db_->exec("COMMIT");
        inTransaction_ = false;
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
        undoWrites();
        return false;
    }
    QVariantList inserted;
    QVariantList updated;
    QVariantList deleted;
    for (const ManagedObjectPtr& object : changed_) {
        const QVariant handle = QVariant::fromValue(object);
        if (object->deleted_) {
            if (!object->inserted_) {
                deleted.append(handle);
            }
            registry_.erase(RowKey{object->entity_, object->rowId_});
            object->context_ = nullptr;
        } else if (object->inserted_) {
            inserted.append(handle);
        } else {
            updated.append(handle);
        }
        object->inserted_ = object->updated_ = false;
    }
    changed_.clear();
    changedSet_.clear();
    postDidSave(inserted, updated, deleted);
    return true;
}

void ManagedObjectContext::postDidSave(const QVariantList& inserted, const QVariantList& updated,
                                       const QVariantList& deleted) {
    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty()) {
        return;
    }
    foundation::NotificationCenter::defaultCenter().post(DidSaveNotification, this,
                                                         {{InsertedObjectsKey, inserted},
                                                          {UpdatedObjectsKey, updated},
                                                          {DeletedObjectsKey, deleted}});
}

void ManagedObjectContext::forgetAll() {
    for (auto& [key, weak] : registry_) {
        if (auto object = weak.lock()) {
            object->context_ = nullptr;
        }
    }
    for (const ManagedObjectPtr& object : changed_) {
        object->context_ = nullptr;
    }
    registry_.clear();
    changed_.clear();
    changedSet_.clear();
}

void ManagedObjectContext::reset() {
    rollbackTransaction();
    forgetAll();
}

void ManagedObjectContext::pruneRegistry() {
    if (registry_.size() < registryPruneSize_) {
        return;
    }
    std::erase_if(registry_, [](const auto& entry) { return entry.second.expired(); });
    registryPruneSize_ = std::max<size_t>(1024, registry_.size() * 2);
}

ManagedObjectPtr ManagedObjectContext::objectForRow(const EntityDescription& entity,
                                                    SQLite::Statement& row) {
    const qint64 rowId = row.getColumn(0).getInt64();
    ManagedObjectPtr object;
    auto found = registry_.find(RowKey{&entity, rowId});
    if (found != registry_.end()) {
        object = found->second.lock();
    }
    const bool hasUnsavedValues = object != nullptr && (object->updated_ || object->inserted_);
    if (object == nullptr) {
        object = entity.makeObject();
        object->model_ = coordinator_->model();
        object->entity_ = &entity;
        object->context_ = this;
        object->rowId_ = rowId;
        registry_[RowKey{&entity, rowId}] = object;
    }
    if (!hasUnsavedValues) {
        const auto& attributes = entity.attributes();
        for (size_t i = 0; i < attributes.size(); ++i) {
            const QVariant value =
                readValue(row.getColumn(static_cast<int>(i + 1)), attributes[i].type);
            if (value.isValid()) {
                object->values_.insert(attributes[i].name, value);
            } else {
                object->values_.remove(attributes[i].name);
            }
        }
    }
    return object;
}

std::optional<ObjectList> ManagedObjectContext::executeFetchRequest(const FetchRequest& request,
                                                                    Error* error) {
    const EntityDescription* entity =
        coordinator_ != nullptr ? coordinator_->model()->entity(request.entityName) : nullptr;
    if (entity == nullptr) {
        if (error != nullptr) {
            *error = Error{Error::UnknownEntity,
                           QString("no entity named \"%1\"").arg(request.entityName)};
        }
        return std::nullopt;
    }
    const auto condition = PredicateCompiler::compile(request.predicate, *entity, error);
    const auto order = orderClause(request, *entity, error);
    if (!condition || !order || !isUsable(error)) {
        return std::nullopt;
    }
    // Unsaved changes are written into a transaction that is rolled back after the query, so
    // the fetch sees them without holding the store's write lock until the next save.
    const bool withChanges = !changed_.empty();
    if (withChanges && !writePendingChanges(error)) {
        return std::nullopt;
    }
    auto results = runFetch(request, *entity, *condition, *order, error);
    if (withChanges) {
        undoWrites();
    }
    return results;
}

std::optional<ObjectList> ManagedObjectContext::runFetch(const FetchRequest& request,
                                                         const EntityDescription& entity,
                                                         const CompiledPredicate& condition,
                                                         const std::string& order, Error* error) {
    std::string sql = "SELECT \"Z_PK\"" + columnList(entity) + " FROM " + tableName(entity) +
                      " WHERE " + condition.sql + order;
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        sql += " LIMIT " + std::to_string(request.fetchLimit > 0 ? request.fetchLimit : -1) +
               " OFFSET " + std::to_string(std::max(0, request.fetchOffset));
    }
    try {
        SQLite::Statement& query = statement(sql);
        for (size_t i = 0; i < condition.bindings.size(); ++i) {
            bindValue(query, static_cast<int>(i + 1), condition.bindings[i]);
        }
        ObjectList results;
        while (query.executeStep()) {
            results.push_back(objectForRow(entity, query));
        }
        query.reset();
        pruneRegistry();
        return results;
    } catch (const SQLite::Exception& exception) {
        if (error != nullptr) {
            *error = sqliteError(exception);
        }
        return std::nullopt;
    }
}

}  // namespace coredata
