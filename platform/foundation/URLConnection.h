#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

namespace foundation {

// Asynchronous HTTP(S) requests on the main thread's loop. Qt Network and the libraries behind
// it live in a library of the program's own (libmireval_qtnetwork) that the first request loads.
class URLConnection {
  public:
    // Told once: whether the request succeeded, and the body when it did.
    using Completion = std::function<void(bool succeeded, const QByteArray& body)>;

    // The name of that library and of its entry (QtURLLoader::get).
    static const char* const LibraryName;
    static const char* const EntryName;

    // GETs `url`. `completion` runs later on the loop, never within this call: with the body,
    // or with false when the request failed, took longer than `timeoutMilliseconds` (0: no
    // limit) or the library is missing. Nothing runs once `context` is gone.
    static void sendAsynchronousRequest(const QUrl& url, int timeoutMilliseconds, QObject* context,
                                        Completion completion);
};

}  // namespace foundation
