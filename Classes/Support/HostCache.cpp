/*
 * Caches host-name lookups in one property-list file shared by every HostCache in the process,
 * keyed by host, beside one "NewVersions" entry. Each public method locks fileLock and reads the
 * whole map; a change writes the whole map back. resolve releases the lock while the system
 * resolver runs. read and write take no lock themselves and are called only with it held.
 */
#include "Classes/Support/HostCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QVariantList>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <utility>

namespace {

// One lock for every "DNSInfo" in the process: lookups run on worker threads and the main thread.
std::mutex& fileLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

HostCache::HostCache(QString folder, QString ownVersion)
    : m_folder(std::move(folder)), m_ownVersion(std::move(ownVersion)) {}

QString HostCache::filePath() const {
    if (m_folder.isEmpty()) {
        return foundation::DocumentsFolder::pathFor(FileName);
    }
    return QDir(m_folder).filePath(FileName);
}

std::optional<QVariantMap> HostCache::read() const {
    const auto stored = foundation::PropertyList::readFile(filePath());
    // A missing or unreadable file, or one whose top level is not a map, counts as no cache.
    if (!stored || stored->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return stored->toMap();
}

bool HostCache::write(const QVariantMap& entries) const {
    return foundation::PropertyList::writeFile(filePath(), entries);
}

std::optional<QString> HostCache::freshAnswer(const QString& host) const {
    const auto entries = read();
    if (!entries) {
        return std::nullopt;
    }
    const QVariantList answer = entries->value(host).toList();
    // Only a two-element list whose first item is a string counts as an answer.
    if (answer.size() != 2 || answer[0].typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QDateTime when = answer[1].toDateTime();
    // A lookup 5 h 59 min ago gives 21540 s, below 21600, and is reused; an invalid date forces a
    // new lookup.
    if (!when.isValid() || when.secsTo(foundation::Clock::now()) >= AnswerLifetimeSeconds) {
        return std::nullopt;
    }
    return answer[0].toString();
}

QString HostCache::resolve(const QString& host) const {
    if (host.isEmpty()) {
        return QString();
    }
    {
        const std::lock_guard<std::mutex> guard(fileLock());
        if (auto cached = freshAnswer(host)) {
            return *cached;
        }
    }
    // The lookup may take long: other threads keep the file meanwhile.
    const auto address = lookupIPv4(host);
    if (!address) {
        // An unresolved host is returned as given and nothing is written, so the next call looks
        // it up again.
        return host;
    }
    const std::lock_guard<std::mutex> guard(fileLock());
    // The file is read again after the lookup, so entries other threads wrote meanwhile survive; a
    // new file starts with NewVersions set to [ownVersion, false].
    QVariantMap entries = read().value_or(QVariantMap{
        {NewVersionsKey, QVariantList{m_ownVersion, false}},
    });
    entries.insert(host, QVariantList{*address, foundation::Clock::now()});
    write(entries);
    return *address;
}

std::optional<HostCache::NewVersion> HostCache::newVersion() const {
    const std::lock_guard<std::mutex> guard(fileLock());
    const auto entries = read();
    if (!entries) {
        return std::nullopt;
    }
    const QVariantList entry = entries->value(NewVersionsKey).toList();
    if (entry.size() != 2) {
        return std::nullopt;
    }
    // Only the element count is checked; the two items are converted with toString and toBool.
    return NewVersion{entry[0].toString(), entry[1].toBool()};
}

bool HostCache::storeNewVersion(const NewVersion& entry) const {
    const std::lock_guard<std::mutex> guard(fileLock());
    QVariantMap entries = read().value_or(QVariantMap{});
    entries.insert(NewVersionsKey, QVariantList{entry.version, entry.mandatory});
    return write(entries);
}

std::optional<QString> HostCache::lookupIPv4(const QString& host) {
    const QByteArray name = host.toUtf8();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    addrinfo hints{};
    // AF_INET limits answers to IPv4, and only the first result is used; its text is copied into
    // the buffer before freeaddrinfo releases the list.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (!ok) {
        return std::nullopt;
    }
    return QString::fromLatin1(text);
}
