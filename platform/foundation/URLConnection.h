#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace foundation {

// A GET request.
struct URLRequest {
    QUrl url;
    // 0: no limit.
    int timeoutMilliseconds = 0;
    // A PEM certificate file that TLS trusts beside the system's authorities (a self-hosted
    // service's own); empty: the authorities alone. A request that names one follows no
    // redirection: its answer is the named server's own.
    QString trustedCertificateFile;
};

// What came of a request.
struct URLResponse {
    enum class Failure {
        None,
        // The network library could not be loaded.
        NoLibrary,
        // No answer: the server could not be reached or the connection broke.
        Connection,
        // The server's certificate is not trusted for its address: nothing was sent to it.
        Untrusted,
        TimedOut,
        // The server answered with a status other than 2xx (statusCode).
        HttpStatus,
    };
    Failure failure = Failure::None;
    // The HTTP status, when the server answered.
    int statusCode = 0;
    // The answer's body (of an error status too).
    QByteArray body;
    // The network library's words for a failure, for the log.
    QString errorText;

    bool succeeded() const { return failure == Failure::None; }
};

// Asynchronous HTTP(S) requests on the main thread's loop. Qt Network and the libraries behind
// it live in a library of the program's own (libmireval_qtnetwork) that the first request loads.
class URLConnection {
  public:
    // Told once: whether the request succeeded, and the body when it did.
    using Completion = std::function<void(bool succeeded, const QByteArray& body)>;
    using ResponseCompletion = std::function<void(const URLResponse& response)>;

    // The name of that library and of its entry (QtURLLoader::get).
    static const char* const LibraryName;
    static const char* const EntryName;

    // GETs `url`. `completion` runs later on the loop, never within this call: with the body,
    // or with false when the request failed, took longer than `timeoutMilliseconds` (0: no
    // limit) or the library is missing. Nothing runs once `context` is gone.
    static void sendAsynchronousRequest(const QUrl& url, int timeoutMilliseconds, QObject* context,
                                        Completion completion);
    // As above, for `request`, telling what came of it.
    static void sendAsynchronousRequest(const URLRequest& request, QObject* context,
                                        ResponseCompletion completion);
};

}  // namespace foundation
