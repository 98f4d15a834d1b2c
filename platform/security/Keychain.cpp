/*
 * Stores generic-password items as one property-list map, which is read whole and written whole on
 * every operation. Each public call takes the file mutex, checks that service and account are both
 * non-empty, loads the map and works on its own copy. Writes then replace the file through
 * QSaveFile. add and update share put, which differs between them only in whether the account must
 * already exist.
 */
#include "platform/security/Keychain.h"

#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnreadableFile.h"

#include <QSaveFile>

#include <mutex>
#include <optional>

namespace security {
namespace {

constexpr const char* kValueKey = "value";
constexpr const char* kLabelKey = "label";

// Callers on several threads (the login thread and the main thread) share the one file.
std::mutex fileMutex;

// The whole keychain: service -> account -> {label, value}. A file that is no keychain is kept
// aside and the keychain starts empty; none when the file cannot be opened (it is then left as
// it is).
std::optional<QVariantMap> load() {
    // An error with no copy kept aside makes load return nullopt, so every caller returns
    // StorageError. Any other case without a value starts from an empty map.
    const auto read =
        foundation::UnreadableFile::readPropertyList(Keychain::path(), QMetaType::QVariantMap);
    if (read.value) {
        return read.value->toMap();
    }
    if (!read.error.isEmpty() && read.keptAs.isEmpty()) {
        qWarning("keychain: %s", qUtf8Printable(read.error));
        return std::nullopt;
    }
    return QVariantMap();
}

int store(const QVariantMap& items) {
    const auto xml = foundation::PropertyList::toXml(items);
    if (!xml) {
        return Keychain::StorageError;
    }
    // QSaveFile writes to a temporary file and replaces Keychain.plist only on commit, so a failed
    // write leaves the old file in place. The owner-only permissions are set before any data is
    // written.
    QSaveFile file(Keychain::path());
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(*xml) != xml->size() || !file.commit()) {
        qWarning("keychain: cannot write %s", qUtf8Printable(Keychain::path()));
        return Keychain::StorageError;
    }
    return Keychain::Success;
}

bool validIdentity(const QString& service, const QString& account) {
    return !service.isEmpty() && !account.isEmpty();
}

int put(const QString& service, const QString& account, const QString& label,
        const QByteArray& value, bool mustExist) {
    std::lock_guard lock(fileMutex);
    if (!validIdentity(service, account)) {
        return Keychain::BadParameter;
    }
    auto items = load();
    if (!items) {
        return Keychain::StorageError;
    }
    QVariantMap accounts = items->value(service).toMap();
    // With mustExist true (update) the account must already be present; with false (add) it must
    // be absent. For example, add on an existing account returns DuplicateItem and writes nothing.
    if (accounts.contains(account) != mustExist) {
        return mustExist ? Keychain::ItemNotFound : Keychain::DuplicateItem;
    }
    // Insert replaces the whole entry, so update always sets both the label and the value.
    accounts.insert(account, QVariantMap{{kLabelKey, label}, {kValueKey, value}});
    // QVariantMap holds values, not references, so the changed accounts map has to be put back
    // into items.
    items->insert(service, accounts);
    return store(*items);
}

}  // namespace

QString Keychain::path() {
    return foundation::DocumentsFolder::pathFor("Keychain.plist");
}

int Keychain::find(const QString& service, const QString& account, QByteArray* value) {
    std::lock_guard lock(fileMutex);
    if (!validIdentity(service, account)) {
        return BadParameter;
    }
    const auto items = load();
    if (!items) {
        return StorageError;
    }
    const QVariantMap accounts = items->value(service).toMap();
    if (!accounts.contains(account)) {
        return ItemNotFound;
    }
    // On every failure path above, *value is left untouched.
    if (value != nullptr) {
        *value = accounts.value(account).toMap().value(kValueKey).toByteArray();
    }
    return Success;
}

int Keychain::add(const QString& service, const QString& account, const QString& label,
                  const QByteArray& value) {
    return put(service, account, label, value, false);
}

int Keychain::update(const QString& service, const QString& account, const QString& label,
                     const QByteArray& value) {
    return put(service, account, label, value, true);
}

int Keychain::remove(const QString& service, const QString& account) {
    std::lock_guard lock(fileMutex);
    if (!validIdentity(service, account)) {
        return BadParameter;
    }
    auto items = load();
    if (!items) {
        return StorageError;
    }
    QVariantMap accounts = items->value(service).toMap();
    if (accounts.remove(account) == 0) {
        return ItemNotFound;
    }
    // A service left with no accounts is dropped, so the file keeps no empty service maps.
    if (accounts.isEmpty()) {
        items->remove(service);
    } else {
        items->insert(service, accounts);
    }
    return store(*items);
}

}  // namespace security
