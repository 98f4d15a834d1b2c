#pragma once

#include <QByteArray>

#include <functional>
#include <utility>

namespace audio {

// A running capture from an audio device. Buffers reach the handler given to
// AudioDevice::startCapture on the main thread until stop() or destruction.
class AudioCapture {
  public:
    using BufferHandler = std::function<void(const QByteArray& samples)>;

    using InterruptionHandler = std::function<void()>;

    virtual ~AudioCapture() = default;
    // Ends the capture; no buffer is delivered after it returns.
    virtual void stop() = 0;
    // Told once when the input goes away while capturing; the capture has then ended.
    void setInterruptionHandler(InterruptionHandler handler) { interrupted_ = std::move(handler); }

  protected:
    // For backends, after they have stopped: tells the interruption handler (which may drop
    // this capture).
    void reportInterruption() {
        const InterruptionHandler handler = std::exchange(interrupted_, nullptr);
        if (handler) {
            handler();
        }
    }

  private:
    InterruptionHandler interrupted_;
};

}  // namespace audio
