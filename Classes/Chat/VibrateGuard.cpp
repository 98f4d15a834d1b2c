#include "Classes/Chat/VibrateGuard.h"

#include <QDir>
#include <QVariantMap>

#include "platform/foundation/PropertyList.h"

namespace {

QVariantMap readTimes(const QString& path) {
    return foundation::PropertyList::readFile(path).value_or(QVariant()).toMap();
}

}  // namespace

VibrateGuard::VibrateGuard(const QString& userFolder)
    : path_(QDir(userFolder).filePath(QStringLiteral("SendVibrateInfo.plist"))) {}

QString VibrateGuard::keyFor(const QString& peerJid) {
    // The number of an 11-digit phone number's address, as the file has always been keyed;
    // shorter numbers and other addresses keep their whole user part.
    return peerJid.section(QLatin1Char('@'), 0, 0);
}

bool VibrateGuard::mayVibrate(const QString& peerJid, const QDateTime& now) const {
    const QDateTime last = readTimes(path_).value(keyFor(peerJid)).toDateTime();
    return !last.isValid() || last.secsTo(now) >= kMinimumGapSeconds;
}

bool VibrateGuard::record(const QString& peerJid, const QDateTime& now) const {
    QVariantMap times = readTimes(path_);
    times.insert(keyFor(peerJid), now);
    return foundation::PropertyList::writeFile(path_, times);
}
