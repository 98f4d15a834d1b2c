#pragma once

#include "Classes/Chat/Cells/CQStyleString.h"

#include <QList>
#include <QStringView>

// Finds web links in a plain text in one pass over it. A link starts at "http://" or
// "https://" (any letter case) and runs to the next space; one that runs to the end of the text
// is kept only when it looks like an address (a host or path with at least one "." or "/").
class LinkDetector {
  public:
    // The links of `text`, in order.
    static QList<CQStyleString> detectLinks(const QString& text);
    // Whether `candidate` (lower case) is a whole address: the scheme, then word characters,
    // "-" and "_", with at least one "." , "/" or "|" among them.
    static bool looksLikeAddress(QStringView candidate);
};
