/*
 * Checks, masks and hashes phone-number text; the stock-news number lives in one function-local
 * static that setNumberDisplay reads on each call.
 */
#include "Classes/Support/HandPhoneNumber.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

QString& configuredStockNewsNumber() {
    static QString number;
    return number;
}

const QRegularExpression& mobilePatterns() {
    // The pattern is anchored, so the whole text must be one of the listed three-digit prefixes
    // followed by exactly eight digits, eleven digits in all.
    static const QRegularExpression patterns(QRegularExpression::anchoredPattern(
        "(130|131|132|133|185|186|156|155)[0-9]{8}"
        "|(134|135|136|137|138|139|147|150|151|152|157|158|159|182|187|188)[0-9]{8}"
        "|(133|153|180|189)[0-9]{8}"));
    return patterns;
}

}  // namespace

bool HandPhoneNumber::checkPhoneNumber(const QString& number) {
    return !number.isNull() && mobilePatterns().match(number).hasMatch();
}

QString HandPhoneNumber::setNumberDisplay(const QString& number) {
    if (number.isNull()) {
        return {};
    }
    if (number.size() != 11 || number == stockNewsNumber()) {
        return QString(number);
    }
    QString masked = number;
    // Replaces four characters from index 3: "13812345678" gives "138****5678".
    return masked.replace(3, 4, "****");
}

QString HandPhoneNumber::stringMD5(const QString& text) {
    // An empty text gives a null result rather than the digest of zero bytes.
    if (text.isEmpty()) {
        return {};
    }
    // Qt's own digest: a first start names the user's folder with it before the window's first
    // frame, and it loads no library to do so.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void HandPhoneNumber::setStockNewsNumber(const QString& number) {
    configuredStockNewsNumber() = number;
}

QString HandPhoneNumber::stockNewsNumber() {
    return configuredStockNewsNumber();
}
