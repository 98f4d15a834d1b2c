/*
 * Reports the first link-layer hardware address and keeps one random installation identifier in
 * the keychain; the two hashed forms are MD5 texts of that identifier, computed anew on each call.
 */
#include "Classes/Support/IdentifierAddition.h"

#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"

#include "Classes/Support/HandPhoneNumber.h"

#include <QUuid>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

namespace {

constexpr const char* kIdentityService = "mireval.device";
constexpr const char* kIdentityAccount = "installation";

}  // namespace

QString IdentifierAddition::macaddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        qWarning("Error: getifaddrs");
        return {};
    }
    QString text;
    // The loop ends as soon as text is set, so the first matching interface wins; no match gives a
    // null text.
    for (ifaddrs* entry = list; entry != nullptr && text.isNull(); entry = entry->ifa_next) {
        // Only AF_PACKET entries carry a link-layer address, and loopback interfaces are skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 6) {
            const unsigned char* b = link->sll_addr;
            text = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                                     b[5]);
        }
    }
    freeifaddrs(list);
    return text;
}

QString IdentifierAddition::installationIdentifier() {
    QByteArray stored;
    // An item that exists but holds no bytes is treated as missing and replaced.
    if (security::Keychain::find(kIdentityService, kIdentityAccount, &stored) ==
            security::Keychain::Success &&
        !stored.isEmpty()) {
        return QString::fromUtf8(stored);
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // When storing fails, the new identifier is still returned, so the next call makes a different
    // one.
    if (security::Keychain::add(kIdentityService, kIdentityAccount, kIdentityService,
                                made.toUtf8()) != security::Keychain::Success) {
        qWarning("device identity: cannot store the installation identifier");
    }
    return made;
}

QString IdentifierAddition::uniqueDeviceIdentifier() {
    // The two texts are joined without a separator before hashing, giving 32 hex characters.
    return HandPhoneNumber::stringMD5(installationIdentifier() +
                                      foundation::Bundle::mainBundle().bundleIdentifier());
}

QString IdentifierAddition::uniqueGlobalDeviceIdentifier() {
    return HandPhoneNumber::stringMD5(installationIdentifier());
}
