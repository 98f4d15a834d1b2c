#include "platform/foundation/UnreadableFile.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>
#include <QFileInfo>

namespace foundation {
namespace {

// A name beside `path` that no file has yet, with every companion's name free as well.
QString freeAsideName(const QString& path, const QStringList& companions) {
    const QString stem =
        path + Clock::now().toString(QStringLiteral("'.unreadable-'yyyyMMdd-HHmmss"));
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
        bool free = !QFileInfo::exists(name);
        for (const QString& companion : companions) {
            free = free && !QFileInfo::exists(name + companion);
        }
        if (free) {
            return name;
        }
    }
}

void announce(const QString& path, const QString& keptAs, const QString& reason, bool copied) {
    qWarning("%s cannot be read (%s); %s as %s", qUtf8Printable(path), qUtf8Printable(reason),
             copied ? "a copy is kept" : "it is kept", qUtf8Printable(keptAs));
    NotificationCenter::defaultCenter().post(UnreadableFile::KeptAsideNotification, nullptr,
                                             {{UnreadableFile::PathKey, path},
                                              {UnreadableFile::KeptAsKey, keptAs},
                                              {UnreadableFile::ReasonKey, reason},
                                              {UnreadableFile::CopiedKey, copied}});
}

}  // namespace

QString UnreadableFile::keepAside(const QString& path, const QString& reason,
                                  const QStringList& companions) {
    const QString keptAs = freeAsideName(path, companions);
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(path, keptAs)) {
        qWarning("%s cannot be read (%s) and cannot be renamed aside; it is left as it is",
                 qUtf8Printable(path), qUtf8Printable(reason));
        return {};
    }
    for (const QString& companion : companions) {
        if (QFileInfo::exists(path + companion) &&
            !QFile::rename(path + companion, keptAs + companion)) {
            qWarning("cannot rename %s aside", qUtf8Printable(path + companion));
        }
    }
    announce(path, keptAs, reason, false);
    return keptAs;
}

QString UnreadableFile::copyAside(const QString& path, const QString& reason) {
    const QString keptAs = freeAsideName(path, {});
    if (!QFile::copy(path, keptAs)) {
        qWarning("%s cannot be read in full (%s) and cannot be copied aside", qUtf8Printable(path),
                 qUtf8Printable(reason));
        return {};
    }
    announce(path, keptAs, reason, true);
    return keptAs;
}

UnreadableFile::PropertyListRead UnreadableFile::readPropertyList(const QString& path,
                                                                  QMetaType::Type topLevel) {
    PropertyListRead read;
    QFile file(path);
    if (!file.exists()) {
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return read;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return read;
    }
    file.close();
    QString parseError;
    auto value = PropertyList::fromData(bytes, &parseError);
    if (value && value->typeId() != topLevel) {
        parseError = QStringLiteral("the top level is a %1, not a %2")
                         .arg(QString::fromLatin1(value->metaType().name()),
                              QString::fromLatin1(QMetaType(topLevel).name()));
        value.reset();
    }
    if (!value) {
        read.error = QStringLiteral("%1: %2").arg(path, parseError);
        read.keptAs = keepAside(path, parseError);
        return read;
    }
    read.value = std::move(value);
    return read;
}

}  // namespace foundation
