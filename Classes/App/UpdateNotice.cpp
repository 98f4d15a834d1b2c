#include "Classes/App/UpdateNotice.h"

#include "Classes/Support/VersionText.h"

#include <QStringList>

namespace {

const QString Prefix = QStringLiteral("{update-ios:");

QString withoutBlanks(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            kept.append(c);
        }
    }
    return kept;
}

}  // namespace

std::optional<UpdateNotice> UpdateNotice::parse(const QString& text) {
    if (text.size() < Prefix.size()) {
        return std::nullopt;
    }
    const QString compact = withoutBlanks(text);
    if (!compact.startsWith(Prefix)) {
        return std::nullopt;
    }
    const QStringList parts = compact.mid(Prefix.size()).split(u',');
    if (parts.size() < 2) {
        return std::nullopt;
    }
    return UpdateNotice{parts[1], parts[0] == u"1"};
}

bool UpdateNotice::isNewerThan(const std::optional<QString>& storedVersion) const {
    return !storedVersion || VersionText::isNewer(version, *storedVersion);
}
