#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>

namespace foundation {

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults defaults(DocumentsFolder::pathFor("UserDefaults.plist"));
    return defaults;
}

UserDefaults::UserDefaults(QString path) : path_(std::move(path)) {}

void UserDefaults::loadOnce() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (!QFile::exists(path_)) {
        return;
    }
    const auto value = PropertyList::readFile(path_, &loadError_);
    if (value && value->typeId() == QMetaType::QVariantMap) {
        values_ = value->toMap();
    } else if (value) {
        loadError_ = path_ + ": the top level is not a dictionary";
    }
    if (!loadError_.isEmpty()) {
        qWarning("user defaults: %s; starting empty", qUtf8Printable(loadError_));
    }
}

void UserDefaults::registerDefaults(const QVariantMap& values) {
    registered_.insert(values);
}

QVariant UserDefaults::objectForKey(const QString& key) {
    loadOnce();
    const auto stored = values_.constFind(key);
    return stored != values_.constEnd() ? *stored : registered_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool UserDefaults::boolForKey(const QString& key) {
    return objectForKey(key).toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) {
    return objectForKey(key).toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) {
    return objectForKey(key).toDouble();
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
    loadOnce();
    // A value set again as it is costs no write (each write is synced to the disk).
    const auto stored = values_.constFind(key);
    const bool present = stored != values_.constEnd();
    if (value.isValid() ? present && stored->metaType() == value.metaType() && *stored == value
                        : !present) {
        return;
    }
    if (value.isValid()) {
        values_.insert(key, value);
    } else {
        values_.remove(key);
    }
    dirty_ = true;
    scheduleSynchronize();
}

void UserDefaults::removeObjectForKey(const QString& key) {
    setObject(key, QVariant());
}

void UserDefaults::scheduleSynchronize() {
    if (synchronizeScheduled_) {
        return;
    }
    synchronizeScheduled_ = true;
    MainQueue::post([this] {
        synchronizeScheduled_ = false;
        synchronize();
    });
}

bool UserDefaults::synchronize(QString* error) {
    if (!dirty_) {
        return true;
    }
    QString writeError;
    if (!PropertyList::writeFile(path_, values_, &writeError)) {
        qWarning("user defaults: %s", qUtf8Printable(writeError));
        if (error != nullptr) {
            *error = writeError;
        }
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace foundation
