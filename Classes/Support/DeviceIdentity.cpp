/*
 * Picks the device identifier in a fixed order: a non-empty push token, else the keychain item of
 * account kAccount and service kService, else a new UUID text saved there.
 */
#include "Classes/Support/DeviceIdentity.h"

#include <QUuid>

#include <optional>

#include "Classes/Support/KeychainUtils.h"

namespace {

const QString kAccount = QStringLiteral("Kolvexa");
const QString kService = QStringLiteral("Mireval");

}  // namespace

QString DeviceIdentity::identifier(const QString& pushToken) {
    if (!pushToken.isEmpty())
        return pushToken;
    std::optional<int> error;
    const QString stored = KeychainUtils::getPasswordForUsername(kAccount, kService, error);
    if (!stored.isEmpty())
        return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // When storing fails, the new identifier is still returned, so a later call makes another.
    if (!KeychainUtils::storeUsername(kAccount, made, kService, true, error))
        qWarning("device identity: the identifier could not be stored (%d)", error.value_or(0));
    return made;
}
