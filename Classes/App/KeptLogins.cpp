/*
 * Keeps per-number secrets in the keychain under three services (password, SMS code and device
 * key) and keeps the list of numbers that logged in here in the user defaults. secretFor prefers
 * the password over the code, and keepTyped sorts a typed secret into one of the two by its shape.
 * forgetRefused and forget remove secrets but leave the number list alone, so loggedInHere and
 * deviceKeys still see the number after a logout. Every keychain helper discards its error
 * out-parameter.
 */
#include "Classes/App/KeptLogins.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>

#include "Classes/Support/KeychainUtils.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Keychain services: passwords of accepted logins and SMS codes that logged an account in.
constexpr const char* kPasswordService = "Mireval";
// Separate services let one number hold a password and a code side by side under the same account
// name.
constexpr const char* kAuthCodeService = "MirevalAuthCode";
// Device keys have their own service, so forget(), which clears only the other two, leaves them in
// place.
constexpr const char* kDeviceKeyService = "MirevalDeviceKey";
// The user default that lists the numbers that logged in on this device.
constexpr char kKnownNumbersKey[] = "LoggedInNumbers";

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

// A password of exactly four ASCII digits goes to the service as an SMS code (IXmppClient::Login).
bool isSmsCode(const QString& password) {
    // "1234" counts as a code, while "12345" and "12a4" go as passwords; only '0' to '9' pass, not
    // other Unicode digits.
    return password.size() == 4 && std::all_of(password.begin(), password.end(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

QString keychainValue(const QString& account, const char* service) {
    std::optional<int> error;
    return KeychainUtils::getPasswordForUsername(account, QString::fromUtf8(service), error);
}

void storeInKeychain(const QString& account, const QString& value, const char* service) {
    std::optional<int> error;
    KeychainUtils::storeUsername(account, value, QString::fromUtf8(service), true, error);
}

void removeFromKeychain(const QString& account, const char* service) {
    std::optional<int> error;
    KeychainUtils::deleteItemForUsername(account, QString::fromUtf8(service), error);
}

}  // namespace

QString KeptLogins::secretFor(const QString& phone) {
    // An empty number returns early, so no keychain lookup is made with an empty account.
    if (phone.isEmpty())
        return {};
    const QString password = keychainValue(phone, kPasswordService);
    // For example, an empty password with a kept code of "4821" returns "4821".
    return !password.isEmpty() ? password : keychainValue(phone, kAuthCodeService);
}

bool KeptLogins::loggedInHere(const QString& phone) {
    // Either is enough: a kept secret, or the number in the list, which survives forget().
    return !secretFor(phone).isEmpty() ||
           defaults().objectForKey(kKnownNumbersKey).toStringList().contains(phone);
}

void KeptLogins::noteLoggedIn(const QString& phone) {
    QStringList known = defaults().objectForKey(kKnownNumbersKey).toStringList();
    // Empty numbers and duplicates are not added, and the defaults are written only when the list
    // grows.
    if (!phone.isEmpty() && !known.contains(phone)) {
        known << phone;
        // A property list holds arrays of variants.
        defaults().setObject(kKnownNumbersKey, QVariant(known).toList());
    }
}

void KeptLogins::keepPassword(const QString& phone, const QString& password) {
    storeInKeychain(phone, password, kPasswordService);
}

void KeptLogins::keepAuthCode(const QString& phone, const QString& code) {
    storeInKeychain(phone, code, kAuthCodeService);
}

void KeptLogins::keepTyped(const QString& phone, const QString& secret) {
    // A secret of "0420" is stored under the code service; "secret1" is stored under the password
    // service.
    storeInKeychain(phone, secret, isSmsCode(secret) ? kAuthCodeService : kPasswordService);
}

void KeptLogins::forgetRefused(const QString& phone, const QString& refused) {
    // Both services are checked, and only an entry equal to refused is removed; an empty refused
    // removes nothing.
    for (const char* service : {kAuthCodeService, kPasswordService})
        if (!refused.isEmpty() && refused == keychainValue(phone, service))
            removeFromKeychain(phone, service);
}

void KeptLogins::forget(const QString& phone) {
    removeFromKeychain(phone, kPasswordService);
    removeFromKeychain(phone, kAuthCodeService);
}

void KeptLogins::keepDeviceKey(const QString& phone, const QString& key) {
    storeInKeychain(phone, key, kDeviceKeyService);
    // The number is also listed here, because deviceKeys finds keys only by walking that list.
    noteLoggedIn(phone);
}

QList<QPair<QString, QString>> KeptLogins::deviceKeys() {
    QList<QPair<QString, QString>> keys;
    // Numbers are visited in list order; a number with no kept key is skipped.
    for (const QString& phone : defaults().objectForKey(kKnownNumbersKey).toStringList()) {
        const QString key = keychainValue(phone, kDeviceKeyService);
        if (!key.isEmpty())
            keys.append({phone, key});
    }
    return keys;
}
