/*
 * Wraps the keychain's find, add, update and remove for one account and service, turning status
 * codes into the optional error. storeUsername reads the item through getPasswordForUsername
 * first; what that read reports decides whether it adds, updates, replaces or leaves the item.
 */
#include "Classes/Support/KeychainUtils.h"

#include "platform/security/Keychain.h"

QString KeychainUtils::getPasswordForUsername(const QString& username, const QString& serviceName,
                                              std::optional<int>& error) {
    if (username.isEmpty() || serviceName.isEmpty()) {
        error = MissingArgument;
        return {};
    }
    // The error is cleared so a caller's earlier code does not linger when the item is merely
    // absent.
    error.reset();
    // A first call without an output only tests whether the item exists.
    const int found = security::Keychain::find(serviceName, username);
    if (found == security::Keychain::ItemNotFound) {
        return {};
    }
    if (found != security::Keychain::Success) {
        error = found;
        return {};
    }
    QByteArray value;
    const int read = security::Keychain::find(serviceName, username, &value);
    if (read != security::Keychain::Success) {
        // An item that vanishes between the two calls is reported as NoValue.
        error = read == security::Keychain::ItemNotFound ? NoValue : read;
        return {};
    }
    // A stored empty value becomes an empty, non-null text, so callers can tell it from a missing
    // item, which gives null.
    return QString::fromUtf8(value.isNull() ? QByteArray("") : value);
}

bool KeychainUtils::storeUsername(const QString& username, const QString& password,
                                  const QString& serviceName, bool updateExisting,
                                  std::optional<int>& error) {
    if (username.isEmpty() || password.isNull() || serviceName.isEmpty()) {
        error = MissingArgument;
        return false;
    }
    const QString existing = getPasswordForUsername(username, serviceName, error);
    // A NoValue item is removed; existing is then null, so the value is added afresh below.
    if (error == NoValue) {
        std::optional<int> deleteError;
        if (!deleteItemForUsername(username, serviceName, deleteError)) {
            error = deleteError;
            return false;
        }
        error.reset();
    } else if (error.has_value()) {
        return false;
    }
    int status = security::Keychain::Success;
    if (!existing.isNull()) {
        // An equal value, or a different one without updateExisting, counts as success with
        // nothing written.
        if (existing == password || !updateExisting) {
            return true;
        }
        status = security::Keychain::update(serviceName, username, serviceName, password.toUtf8());
    } else {
        status = security::Keychain::add(serviceName, username, serviceName, password.toUtf8());
    }
    if (status != security::Keychain::Success) {
        error = status;
        return false;
    }
    return true;
}

bool KeychainUtils::deleteItemForUsername(const QString& username, const QString& serviceName,
                                          std::optional<int>& error) {
    if (username.isEmpty() || serviceName.isEmpty()) {
        error = MissingArgument;
        return false;
    }
    const int status = security::Keychain::remove(serviceName, username);
    if (status != security::Keychain::Success) {
        error = status;
        return false;
    }
    return true;
}
