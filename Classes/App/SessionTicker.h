#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Runs the session's 0.05 s tick only while the core has timed work (a login under way, a
// request awaiting its answer or time-out, a resend, a transfer, a call), so that a program left
// alone sleeps until input arrives on the session's socket. Whether there is work is looked at
// whenever the event loop wakes and before it sleeps: work begun by anything (a click, a text
// read from the socket) starts the tick before the program sleeps again, and the tick stops once
// a turn of the loop ends with nothing left to do.
class SessionTicker : public QObject {
    Q_OBJECT

  public:
    SessionTicker(std::function<bool()> hasWork, std::function<void()> tick,
                  QObject* parent = nullptr);

    // From now on (the program launched) the tick runs while there is work.
    void start();
    // For good (the program ends).
    void stop();
    bool ticking() const { return timer_.isActive(); }
    // The ticks run so far.
    int ticks() const { return ticks_; }

  private:
    void reconsider();

    std::function<bool()> hasWork_;
    std::function<void()> tick_;
    QTimer timer_;
    bool started_ = false;
    int ticks_ = 0;
};
