#include "platform/foundation/QtURLLoader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace foundation {

void QtURLLoader::get(const QUrl& url, int timeoutMilliseconds, QObject* context,
                      const URLConnection::Completion& completion) {
    // Made on first use on the main thread, and never deleted: replies still running at exit
    // belong to it.
    static auto* manager = new QNetworkAccessManager();
    QNetworkRequest request(url);
    if (timeoutMilliseconds > 0)
        request.setTransferTimeout(timeoutMilliseconds);
    QNetworkReply* reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, completion] {
        const bool succeeded = reply->error() == QNetworkReply::NoError;
        completion(succeeded, succeeded ? reply->readAll() : QByteArray());
    });
}

}  // namespace foundation

// The entry of libmireval_qtnetwork (URLConnection loads it and calls this by name).
extern "C" Q_DECL_EXPORT void mireval_url_get(
    const QUrl& url, int timeoutMilliseconds, QObject* context,
    const foundation::URLConnection::Completion& completion) {
    foundation::QtURLLoader::get(url, timeoutMilliseconds, context, completion);
}
