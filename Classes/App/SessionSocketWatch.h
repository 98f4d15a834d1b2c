#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QSocketNotifier;

// Watches the socket of the core's session for input between the hub's ticks, so that a text
// or a receipt is read as it arrives rather than up to a tick later. The hub tells it after
// each tick which socket the session has; while input waits on that socket, `onInput` is
// called from the event loop.
class SessionSocketWatch : public QObject {
    Q_OBJECT

  public:
    explicit SessionSocketWatch(std::function<void()> onInput, QObject* parent = nullptr);
    ~SessionSocketWatch() override;

    // Watches `socket` from now on; -1 watches nothing. A socket that ended and whose
    // descriptor now names another file is followed from the next call on.
    void follow(int socket);
    // The socket watched, or -1.
    int socket() const;

  private:
    void stop();

    std::function<void()> onInput_;
    QPointer<QSocketNotifier> notifier_;
};
