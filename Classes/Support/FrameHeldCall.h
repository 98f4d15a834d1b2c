#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// A call that follows changes on the screen at most once a frame: asked for any number of times,
// it runs once on a later turn of the event loop. The first ask after a quiet frame runs on the
// next turn, so a single change shows at once; asks that come sooner after the last run wait for
// the end of its frame, so a flood of changes read in turns of a few milliseconds costs one run a
// frame and its last state is always shown.
class FrameHeldCall {
  public:
    // The shortest time between two runs: a frame of the screen.
    static constexpr int kFrameMs = 16;

    explicit FrameHeldCall(std::function<void()> call);
    FrameHeldCall(const FrameHeldCall&) = delete;
    FrameHeldCall& operator=(const FrameHeldCall&) = delete;

    // Asks for a run; nothing more when one waits already.
    void ask();
    // Whether a run waits.
    bool pending() const { return timer_.isActive(); }

  private:
    void run();

    std::function<void()> call_;
    QTimer timer_;
    QElapsedTimer lastRun_;
};
