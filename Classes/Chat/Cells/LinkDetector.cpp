/*
 * Finds http and https links in message text. detectLinks jumps from one scheme to the next with
 * findScheme, cuts each link at the following space and resumes from that space. Only a link
 * running to the end of the text is checked with looksLikeAddress, which walks it code point by
 * code point. Ranges are UTF-16 positions in the original text.
 */
#include "Classes/Chat/Cells/LinkDetector.h"

namespace {

const QStringView kHttp = u"http://";
const QStringView kHttps = u"https://";

bool schemeStartsAt(QStringView text, qsizetype at) {
    QStringView rest = text.sliced(at);
    return rest.startsWith(kHttp, Qt::CaseInsensitive) ||
           rest.startsWith(kHttps, Qt::CaseInsensitive);
}

// The first place at or after `from` where a scheme starts, or -1. Each character is looked at
// once (plus the scheme's length), so finding every link costs one pass over the text.
qsizetype findScheme(QStringView text, qsizetype from) {
    for (qsizetype at = from; at + kHttp.size() <= text.size(); ++at) {
        QChar c = text[at];
        // Only an "h" or "H" triggers the full case-insensitive comparison.
        if ((c == u'h' || c == u'H') && schemeStartsAt(text, at)) {
            return at;
        }
    }
    return -1;
}

// A word character as regular expressions know it: letters, marks, digits and connectors.
bool isWordCharacter(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Punctuation_Connector:
            return true;
        default:
            // Letters also count, as do the zero-width non-joiner and joiner, U+200C and U+200D.
            return QChar::isLetter(c) || c == 0x200C || c == 0x200D;
    }
}

}  // namespace

QList<CQStyleString> LinkDetector::detectLinks(const QString& text) {
    QList<CQStyleString> links;
    qsizetype position = 0;
    while (position < text.size()) {
        qsizetype start = findScheme(text, position);
        if (start < 0) {
            break;
        }
        qsizetype space = text.indexOf(u' ', start);
        if (space < 0) {
            QString candidate = text.sliced(start);
            // A lower-case copy is only checked; the stored link keeps the text's own case.
            if (looksLikeAddress(candidate.toLower())) {
                links.append({candidate, {start, candidate.size()}});
            }
            break;
        }
        links.append({text.sliced(start, space - start), {start, space - start}});
        // The next search starts at the space, so links never overlap.
        position = space;
    }
    return links;
}

bool LinkDetector::looksLikeAddress(QStringView candidate) {
    qsizetype schemeLength = candidate.startsWith(kHttps)  ? kHttps.size()
                             : candidate.startsWith(kHttp) ? kHttp.size()
                                                           : -1;
    if (schemeLength < 0) {
        return false;
    }
    bool hasSeparator = false;
    QStringView rest = candidate.sliced(schemeLength);
    for (qsizetype at = 0; at < rest.size(); ++at) {
        char32_t c = rest[at].unicode();
        // A surrogate pair is joined, so a letter outside the basic plane counts as one word
        // character; a lone surrogate is tested as it is.
        if (QChar::isHighSurrogate(c) && at + 1 < rest.size() && rest[at + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(rest[at], rest[at + 1]);
            ++at;
        }
        if (c == u'.' || c == u'/' || c == u'|') {
            hasSeparator = true;
        } else if (c != u'-' && c != u'_' && !isWordCharacter(c)) {
            return false;
        }
    }
    return hasSeparator;
}
