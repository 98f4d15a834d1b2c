#include "Classes/Support/HandPhoneNumber.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <openssl/evp.h>

namespace {

Q_LOGGING_CATEGORY(hashing, "mireval.hashing")

// OpenSSL's digest, loaded when the first text is hashed: loading and setting up libcrypto takes
// about 2 ms, and a returning user's start hashes nothing before the window's first frame.
struct Md5Digest {
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
};

const Md5Digest& md5Digest() {
    static const Md5Digest loaded = [] {
        QLibrary crypto(QStringLiteral(MIREVAL_CRYPTO_LIBRARY));
        Md5Digest functions;
        functions.digest = reinterpret_cast<decltype(&EVP_Digest)>(crypto.resolve("EVP_Digest"));
        functions.md5 = reinterpret_cast<decltype(&EVP_md5)>(crypto.resolve("EVP_md5"));
        if (functions.digest == nullptr || functions.md5 == nullptr)
            qCWarning(hashing) << "cannot load OpenSSL:" << crypto.errorString();
        return functions;
    }();
    return loaded;
}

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
    const Md5Digest& openssl = md5Digest();
    if (openssl.digest == nullptr || openssl.md5 == nullptr) {
        return {};
    }
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (openssl.digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length,
                       openssl.md5(), nullptr) != 1) {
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
