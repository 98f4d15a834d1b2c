#include "platform/foundation/QtURLLoader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

#include <memory>

namespace foundation {

namespace {

// Trusts the certificate of `file` beside the system's authorities, and follows no redirection.
void trustOnly(QNetworkRequest& request, const QString& file) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(file, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
}

URLResponse responseOf(QNetworkReply& reply, const QStringList& tlsErrors) {
    URLResponse response;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply.readAll();
    const QNetworkReply::NetworkError error = reply.error();
    response.errorText = tlsErrors.isEmpty() ? reply.errorString() : tlsErrors.join("; ");
    if (!tlsErrors.isEmpty() || error == QNetworkReply::SslHandshakeFailedError)
        response.failure = URLResponse::Failure::Untrusted;
    else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        response.failure = URLResponse::Failure::TimedOut;
    else if (response.statusCode != 0 && (response.statusCode < 200 || response.statusCode > 299))
        response.failure = URLResponse::Failure::HttpStatus;
    else if (error != QNetworkReply::NoError)
        response.failure = URLResponse::Failure::Connection;
    else
        response.errorText.clear();
    return response;
}

}  // namespace

void QtURLLoader::get(const URLRequest& request, QObject* context,
                      const URLConnection::ResponseCompletion& completion) {
    // Made on first use on the main thread, and never deleted: replies still running at exit
    // belong to it.
    static auto* manager = new QNetworkAccessManager();
    QNetworkRequest asked(request.url);
    if (request.timeoutMilliseconds > 0)
        asked.setTransferTimeout(request.timeoutMilliseconds);
    if (!request.trustedCertificateFile.isEmpty())
        trustOnly(asked, request.trustedCertificateFile);
    QNetworkReply* reply = manager->get(asked);
    auto tlsErrors = std::make_shared<QStringList>();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [tlsErrors](const QList<QSslError>& errors) {
                         for (const QSslError& error : errors)
                             tlsErrors->append(error.errorString());
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, tlsErrors, completion] {
        completion(responseOf(*reply, *tlsErrors));
    });
}

}  // namespace foundation

// The entry of libmireval_qtnetwork (URLConnection loads it and calls this by name).
extern "C" Q_DECL_EXPORT void mireval_url_get(
    const foundation::URLRequest& request, QObject* context,
    const foundation::URLConnection::ResponseCompletion& completion) {
    foundation::QtURLLoader::get(request, context, completion);
}
