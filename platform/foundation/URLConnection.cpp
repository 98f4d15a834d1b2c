#include "platform/foundation/URLConnection.h"

#include <QTimer>
#include <QtDebug>

#include "platform/foundation/PluginLibrary.h"

namespace foundation {

const char* const URLConnection::LibraryName = "libmireval_qtnetwork.so";
const char* const URLConnection::EntryName = "mireval_url_get";

namespace {

using Entry = void (*)(const QUrl& url, int timeoutMilliseconds, QObject* context,
                       const URLConnection::Completion& completion);

}  // namespace

void URLConnection::sendAsynchronousRequest(const QUrl& url, int timeoutMilliseconds,
                                            QObject* context, Completion completion) {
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
        QTimer::singleShot(
            0, context, [completion = std::move(completion)] { completion(false, QByteArray()); });
        return;
    }
    entry(url, timeoutMilliseconds, context, completion);
}

}  // namespace foundation
