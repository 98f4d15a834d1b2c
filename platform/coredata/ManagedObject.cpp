#include "platform/coredata/ManagedObject.h"

#include "platform/coredata/ManagedObjectContext.h"

namespace coredata {

QVariant normalizedValue(AttributeType type, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    bool ok = true;
    switch (type) {
        case AttributeType::String:
            return value.toString();
        case AttributeType::Integer: {
            const qint64 number = value.toLongLong(&ok);
            return ok ? QVariant(number) : QVariant();
        }
        case AttributeType::Boolean:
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
    return values_.value(key);
}

void ManagedObject::setValue(const QString& key, const QVariant& value) {
    const AttributeDescription* attribute = entity_->attribute(key);
    if (attribute == nullptr) {
        qWarning("%s has no attribute %s", qUtf8Printable(entityName()), qUtf8Printable(key));
        return;
    }
    const QVariant normalized = normalizedValue(attribute->type, value);
    if (normalized.isValid()) {
        values_.insert(key, normalized);
    } else {
        values_.remove(key);
    }
    if (context_ != nullptr) {
        context_->objectDidChange(*this);
    }
}

QString ManagedObject::stringValue(const QString& key) const {
    return values_.value(key).toString();
}

qint64 ManagedObject::integerValue(const QString& key) const {
    return values_.value(key).toLongLong();
}

bool ManagedObject::boolValue(const QString& key) const {
    return values_.value(key).toBool();
}

double ManagedObject::doubleValue(const QString& key) const {
    return values_.value(key).toDouble();
}

QDateTime ManagedObject::dateValue(const QString& key) const {
    return values_.value(key).toDateTime();
}

}  // namespace coredata
