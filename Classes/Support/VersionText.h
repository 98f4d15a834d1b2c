#pragma once

#include <QString>

// Version texts such as "2.10" or "2.1.0", compared part by part as numbers.
class VersionText {
  public:
    // Negative, zero or positive as `a` is older than, the same as or newer than `b`. Parts are
    // split at "."; missing parts count as 0 ("2.1" equals "2.1.0"); a part that is not all
    // digits is compared as text, ignoring case. Blanks around the texts are ignored.
    static int compare(const QString& a, const QString& b);
    // Whether `candidate` is newer than `current`.
    static bool isNewer(const QString& candidate, const QString& current);
};
