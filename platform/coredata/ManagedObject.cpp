/*
 * Converts attribute values to the form each attribute type keeps, and reads and writes them on a
 * ManagedObject by attribute name. Names resolve to an index through the entity. Every write goes
 * through setValueAt, which stores the converted value, marks the attribute in the touched mask
 * and tells the owning context. The typed readers convert what value() returns, so an empty
 * attribute reads as Qt's default for that type.
 */
#include "platform/coredata/ManagedObject.h"

#include "platform/coredata/ManagedObjectContext.h"

namespace coredata {

namespace {

// The type a value of an attribute is held as.
int heldType(AttributeType type) {
    switch (type) {
        case AttributeType::String:
            return QMetaType::QString;
        case AttributeType::Integer:
            return QMetaType::LongLong;
        case AttributeType::Boolean:
            return QMetaType::Bool;
        case AttributeType::Double:
            return QMetaType::Double;
        case AttributeType::Date:
            return QMetaType::QDateTime;
    }
    return QMetaType::UnknownType;
}

}  // namespace

QVariant normalizedValue(AttributeType type, const QVariant& value) {
    // Null and invalid inputs both become an invalid QVariant, which is the empty value.
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    // Most values are of their attribute's type already (read from the store, or normalized
    // when set): handed on as they are.
    if (value.typeId() == heldType(type) &&
        (type != AttributeType::Date ||
         static_cast<const QDateTime*>(value.constData())->isValid())) {
        return value;
    }
    bool ok = true;
    switch (type) {
        case AttributeType::String:
            return value.toString();
        case AttributeType::Integer: {
            // Text that is not a number, such as "abc", fails here and becomes empty rather than
            // 0.
            const qint64 number = value.toLongLong(&ok);
            return ok ? QVariant(number) : QVariant();
        }
        case AttributeType::Boolean:
            // Booleans have no failing case, so every value converts through toBool.
            return value.toBool();
        case AttributeType::Double: {
            const double number = value.toDouble(&ok);
            return ok ? QVariant(number) : QVariant();
        }
        case AttributeType::Date: {
            const QDateTime date = value.toDateTime();
            return date.isValid() ? QVariant(date) : QVariant();
        }
    }
    return {};
}

QVariant ManagedObject::value(const QString& key) const {
    const int index = entity_->attributeIndex(key);
    // An unknown key reads as empty, just like an attribute that was never set.
    return index >= 0 ? values_.at(index) : QVariant();
}

QVariant ManagedObject::value(QLatin1StringView key) const {
    const int index = entity_->attributeIndex(key);
    return index >= 0 ? values_.at(index) : QVariant();
}

void ManagedObject::setValue(const QString& key, const QVariant& value) {
    const int index = entity_->attributeIndex(key);
    if (index < 0) {
        qWarning("%s has no attribute %s", qUtf8Printable(entityName()), qUtf8Printable(key));
        return;
    }
    setValueAt(index, value);
}

void ManagedObject::setValue(QLatin1StringView key, const QVariant& value) {
    const int index = entity_->attributeIndex(key);
    if (index < 0) {
        qWarning("%s has no attribute %s", qUtf8Printable(entityName()),
                 qUtf8Printable(QString(key)));
        return;
    }
    setValueAt(index, value);
}

void ManagedObject::setValueAt(int index, const QVariant& value) {
    const AttributeType type = entity_->attributes()[static_cast<size_t>(index)].type;
    // Dates and null values always take the normalizing path, so an invalid date or a null ends up
    // as an invalid QVariant.
    if (value.typeId() == heldType(type) && type != AttributeType::Date && !value.isNull()) {
        values_[index] = value;  // as normalizedValue() would hand it on, without a copy first
    } else {
        values_[index] = normalizedValue(type, value);
    }
    // For example, index 3 sets bit 3 (value 8). Index 70 has no bit of its own, so it sets every
    // bit and all attributes count as possibly changed.
    touched_ |= index < 64 ? quint64(1) << index : ~quint64(0);
    // Once the context is gone the value still changes, but no one is told.
    if (context_ != nullptr) {
        context_->objectDidChange(*this);
    }
}

QString ManagedObject::stringValue(const char* key) const {
    return value(QLatin1StringView(key)).toString();
}

qint64 ManagedObject::integerValue(const char* key) const {
    // An empty attribute reads as 0, the same as a stored 0.
    return value(QLatin1StringView(key)).toLongLong();
}

bool ManagedObject::boolValue(const char* key) const {
    return value(QLatin1StringView(key)).toBool();
}

double ManagedObject::doubleValue(const char* key) const {
    return value(QLatin1StringView(key)).toDouble();
}

QDateTime ManagedObject::dateValue(const char* key) const {
    return value(QLatin1StringView(key)).toDateTime();
}

ConstObjectList readOnly(const ObjectList& objects) {
    return ConstObjectList(objects.begin(), objects.end());
}

}  // namespace coredata
