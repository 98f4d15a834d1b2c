#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnreadableFile.h"

namespace foundation {

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults defaults(DocumentsFolder::pathFor("UserDefaults.plist"));
    return defaults;
}

struct UserDefaults::State {
    QString path;
    QVariantMap values;
    QVariantMap registered;
    QString loadError;
    bool writeRefused = false;
    bool loaded = false;
    bool dirty = false;
    bool synchronizeScheduled = false;
};

UserDefaults::UserDefaults(QString path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
}

QString UserDefaults::loadError() const {
    return state_->loadError;
}

QString UserDefaults::path() const {
    return state_->path;
}

void UserDefaults::loadOnce() {
    State& state = *state_;
    if (state.loaded) {
        return;
    }
    state.loaded = true;
    const UnreadableFile::PropertyListRead read =
        UnreadableFile::readPropertyList(state.path, QMetaType::QVariantMap);
    if (read.value) {
        state.values = read.value->toMap();
        return;
    }
    state.loadError = read.error;
    // A file that could not be read, and is still there, is never written over.
    state.writeRefused = !read.error.isEmpty() && read.keptAs.isEmpty();
    if (state.writeRefused) {
        qWarning("user defaults: %s; starting empty, the file is left as it is",
                 qUtf8Printable(read.error));
    }
}

void UserDefaults::registerDefaults(const QVariantMap& values) {
    state_->registered.insert(values);
}

QVariant UserDefaults::objectForKey(const QString& key) {
    loadOnce();
    const auto stored = state_->values.constFind(key);
    return stored != state_->values.constEnd() ? *stored : state_->registered.value(key);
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
    QVariantMap& values = state_->values;
    const auto stored = values.constFind(key);
    const bool present = stored != values.constEnd();
    if (value.isValid() ? present && stored->metaType() == value.metaType() && *stored == value
                        : !present) {
        return;
    }
    if (value.isValid()) {
        values.insert(key, value);
    } else {
        values.remove(key);
    }
    state_->dirty = true;
    scheduleSynchronize();
}

void UserDefaults::removeObjectForKey(const QString& key) {
    setObject(key, QVariant());
}

void UserDefaults::scheduleSynchronize() {
    if (state_->synchronizeScheduled) {
        return;
    }
    state_->synchronizeScheduled = true;
    // The write holds the values: it still happens when the defaults have gone before it ran.
    MainQueue::post([state = state_] {
        state->synchronizeScheduled = false;
        write(*state, nullptr);
    });
}

bool UserDefaults::synchronize(QString* error) {
    return write(*state_, error);
}

bool UserDefaults::write(State& state, QString* error) {
    if (!state.dirty) {
        return true;
    }
    QString writeError;
    if (state.writeRefused) {
        writeError = state.path + ": not written over, it could not be read";
    }
    if (!writeError.isEmpty() || !PropertyList::writeFile(state.path, state.values, &writeError)) {
        qWarning("user defaults: %s", qUtf8Printable(writeError));
        if (error != nullptr) {
            *error = writeError;
        }
        return false;
    }
    state.dirty = false;
    return true;
}

}  // namespace foundation
