#include "platform/foundation/URLConnection.h"

#include <QTimer>
#include <QtDebug>

#include "platform/foundation/PluginLibrary.h"

namespace foundation {

const char* const URLConnection::LibraryName = "libmireval_qtnetwork.so";
const char* const URLConnection::EntryName = "mireval_url_get";

namespace {

using Entry = void (*)(const URLRequest& request, QObject* context,
                       const URLConnection::ResponseCompletion& completion);

}  // namespace

void URLConnection::sendAsynchronousRequest(const QUrl& url, int timeoutMilliseconds,
                                            QObject* context, Completion completion) {
    URLRequest request;
    request.url = url;
    request.timeoutMilliseconds = timeoutMilliseconds;
    sendAsynchronousRequest(
        request, context, [completion = std::move(completion)](const URLResponse& response) {
            completion(response.succeeded(), response.succeeded() ? response.body : QByteArray());
        });
}

void URLConnection::sendAsynchronousRequest(const URLRequest& request, QObject* context,
                                            ResponseCompletion completion) {
#ifdef MIREVAL_QTNETWORK_LIBRARY
    const char* buildPath = MIREVAL_QTNETWORK_LIBRARY;
#else
    const char* buildPath = "";
#endif
    QString error;
    auto entry =
        reinterpret_cast<Entry>(PluginLibrary::resolve(LibraryName, buildPath, EntryName, &error));
    if (entry == nullptr) {
        qWarning().noquote() << "URLConnection: no network library:" << error;
        QTimer::singleShot(0, context, [completion = std::move(completion), error] {
            URLResponse response;
            response.failure = URLResponse::Failure::NoLibrary;
            response.errorText = error;
            completion(response);
        });
        return;
    }
    entry(request, context, completion);
}

}  // namespace foundation
