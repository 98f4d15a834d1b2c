/*
 * Thin wrappers over QString's UTF-8 conversion and trimmed().
 */
#include "Classes/Support/NSStringAdditions.h"

QByteArray NSStringAdditions::xmlChar(const QString& text) {
    return text.toUtf8();
}

QString NSStringAdditions::trimWhitespace(const QString& text) {
    return text.trimmed();
}
