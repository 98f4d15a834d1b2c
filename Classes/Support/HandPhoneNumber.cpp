#include "Classes/Support/HandPhoneNumber.h"

#include <QRegularExpression>

#include <openssl/evp.h>

namespace {

QString& configuredStockNewsNumber() {
    static QString number;
    return number;
}

const QRegularExpression& mobilePatterns() {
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
    return masked.replace(3, 4, "****");
}

QString HandPhoneNumber::stringMD5(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_md5(),
                   nullptr) != 1) {
        return {};
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

void HandPhoneNumber::setStockNewsNumber(const QString& number) {
    configuredStockNewsNumber() = number;
}

QString HandPhoneNumber::stockNewsNumber() {
    return configuredStockNewsNumber();
}
