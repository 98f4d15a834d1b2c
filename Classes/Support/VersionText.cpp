/*
 * Compares dotted version texts part by part: numerically for digit-only parts, and as
 * case-insensitive text otherwise.
 */
#include "Classes/Support/VersionText.h"

#include <QStringList>

#include <algorithm>

namespace {

bool isAllDigits(const QString& part) {
    if (part.isEmpty()) {
        return false;
    }
    for (const QChar c : part) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// Digit strings of any length compare without overflow: drop leading zeros, then the longer
// number is the larger, and numbers of one length compare as text.
int compareDigits(QString a, QString b) {
    // Leading zeros go, but one digit stays, so "007" becomes "7" and "0" stays "0".
    while (a.size() > 1 && a.startsWith(u'0')) {
        a.remove(0, 1);
    }
    while (b.size() > 1 && b.startsWith(u'0')) {
        b.remove(0, 1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

int comparePart(const QString& a, const QString& b) {
    // left.value(i) past the end of the list gives an empty text, which becomes "0" here.
    const QString left = a.isEmpty() ? QStringLiteral("0") : a;
    const QString right = b.isEmpty() ? QStringLiteral("0") : b;
    if (isAllDigits(left) && isAllDigits(right)) {
        return compareDigits(left, right);
    }
    // When only one side is all digits, both are compared as text: "10" against "9a" orders by
    // character, so "10" comes first.
    return left.compare(right, Qt::CaseInsensitive);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int VersionText::compare(const QString& a, const QString& b) {
    const QStringList left = a.trimmed().split(u'.');
    const QStringList right = b.trimmed().split(u'.');
    const qsizetype parts = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < parts; ++i) {
        const int order = comparePart(left.value(i), right.value(i));
        if (order != 0) {
            // The first differing part decides, reduced to -1 or 1: "2.10" against "2.9" gives 1.
            return sign(order);
        }
    }
    return 0;
}

bool VersionText::isNewer(const QString& candidate, const QString& current) {
    return compare(candidate, current) > 0;
}
