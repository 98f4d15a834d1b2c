#pragma once

#include <QByteArray>
#include <QString>

// Text helpers for handing strings to libxml2.
class NSStringAdditions {
  public:
    // The text's UTF-8 bytes, zero-terminated, as libxml2 takes them.
    static QByteArray xmlChar(const QString& text);
    // A copy without leading and trailing white space.
    static QString trimWhitespace(const QString& text);
};
