/*
 * Stores the server hosts as a property-list array: entry 0 is the write date, and each entry
 * after it is a host. load keeps only the non-empty string entries after the date. When none are
 * left, or the file is not an array, it writes the defaults and returns them as not due.
 */
#include "Classes/App/ServerList.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QVariantList>

#include <utility>

namespace {

constexpr qint64 SecondsPerDay = 86400;

}  // namespace

ServerList::ServerList(QString folder) : m_folder(std::move(folder)) {}

QString ServerList::filePath() const {
    if (m_folder.isEmpty()) {
        return foundation::DocumentsFolder::pathFor(FileName);
    }
    return QDir(m_folder).filePath(FileName);
}

ServerList::Loaded ServerList::load(const QStringList& defaultHosts) const {
    const auto stored = foundation::PropertyList::readFile(filePath());
    if (stored && stored->typeId() == QMetaType::QVariantList) {
        const QVariantList entries = stored->toList();
        Loaded loaded;
        // Starts at 1 because entry 0 is the date.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            if (entries[i].typeId() == QMetaType::QString && !entries[i].toString().isEmpty()) {
                loaded.hosts.append(entries[i].toString());
            }
        }
        const QDateTime written = entries.isEmpty() ? QDateTime() : entries[0].toDateTime();
        if (!loaded.hosts.isEmpty()) {
            // A list without a readable date has no known age: ask for a fresh one.
            loaded.needsRefresh = !written.isValid() || isDue(written, foundation::Clock::now());
            return loaded;
        }
    }
    // Whether the save succeeds does not matter: the defaults are returned either way.
    save(defaultHosts);
    return Loaded{defaultHosts, false};
}

bool ServerList::save(const QStringList& hosts) const {
    QVariantList entries{foundation::Clock::now()};
    for (const QString& host : hosts) {
        entries.append(host);
    }
    return foundation::PropertyList::writeFile(filePath(), entries);
}

bool ServerList::isDue(const QDateTime& written, const QDateTime& now) {
    // Whole days come from integer division: a list 6 days and 23 hours old gives 6 and is not
    // due, while one 7 days old is. A date in the future gives a negative count and is never due.
    return written.secsTo(now) / SecondsPerDay >= RefreshAgeDays;
}
