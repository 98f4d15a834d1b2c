#pragma once

#include "platform/coredata/EntityDescription.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

namespace coredata {

class ManagedObjectContext;
class ManagedObjectModel;

// One row of an entity, owned by the context that inserted or fetched it. Values are kept as
// QVariants of the attribute's type, in the order of the entity's attributes; an empty value is
// an invalid QVariant. Entity classes derive from it and add typed accessors.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
  public:
    ManagedObject() = default;
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    const QString& entityName() const { return entity_->name(); }
    // The context the object belongs to; null once that context is gone.
    ManagedObjectContext* managedObjectContext() { return context_; }
    const ManagedObjectContext* managedObjectContext() const { return context_; }
    // The row id in the store; 0 until the object has been written.
    qint64 objectID() const { return rowId_; }

    // The value of an attribute, or an invalid QVariant when it is empty.
    QVariant value(const QString& key) const;
    QVariant value(QLatin1StringView key) const;
    template <size_t N>
    QVariant value(const char (&key)[N]) const {
        return value(QLatin1StringView(key, N - 1));
    }
    // Sets an attribute (converted to its type; an invalid QVariant empties it) and records the
    // change in the context. Unknown keys are refused with a warning.
    void setValue(const QString& key, const QVariant& value);
    void setValue(QLatin1StringView key, const QVariant& value);
    template <size_t N>
    void setValue(const char (&key)[N], const QVariant& value) {
        setValue(QLatin1StringView(key, N - 1), value);
    }

    bool isInserted() const { return inserted_; }
    bool isUpdated() const { return updated_; }
    bool isDeleted() const { return deleted_; }

  protected:
    // Typed reads for the entity classes' accessors, by an attribute name in Latin-1.
    QString stringValue(const char* key) const;
    qint64 integerValue(const char* key) const;
    bool boolValue(const char* key) const;
    double doubleValue(const char* key) const;
    QDateTime dateValue(const char* key) const;

  private:
    friend class ManagedObjectContext;
    void setValueAt(int index, const QVariant& value);

    std::shared_ptr<const ManagedObjectModel> model_;  // keeps entity_ alive
    const EntityDescription* entity_ = nullptr;
    ManagedObjectContext* context_ = nullptr;
    qint64 rowId_ = 0;
    QVariantList values_;    // one for each attribute of the entity
    QVariantList snapshot_;  // the values as last read from or written to the store
    // The attributes set since the values were last read or saved (bit i: attribute i; all
    // bits for the attributes past the 64th): only these can differ from the snapshot.
    quint64 touched_ = 0;
    // The context's write epoch in which it last saved the row (0: the snapshot was read, or
    // taken in from another context).
    quint64 savedEpoch_ = 0;
    bool inserted_ = false;  // inserted since the last save
    bool updated_ = false;   // changed since the last save
    bool deleted_ = false;   // deleted since the last save
    bool tracked_ = false;   // among its context's changed objects
};

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;
using ObjectList = std::vector<ManagedObjectPtr>;
// A row that can be read but not changed: what the program hands to those that only show rows.
// Only the context that owns a row turns it back into one that can be changed
// (ManagedObjectContext::objectForWriting).
using ConstObjectPtr = std::shared_ptr<const ManagedObject>;
using ConstObjectList = std::vector<ConstObjectPtr>;

// The same rows, read-only.
ConstObjectList readOnly(const ObjectList& objects);

// Converts a value to the form an attribute of `type` keeps; invalid when it cannot.
QVariant normalizedValue(AttributeType type, const QVariant& value);

}  // namespace coredata

Q_DECLARE_METATYPE(coredata::ManagedObjectPtr)
Q_DECLARE_METATYPE(coredata::ConstObjectPtr)
