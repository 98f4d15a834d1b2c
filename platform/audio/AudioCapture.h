#pragma once

#include <QByteArray>

#include <functional>

namespace audio {

// A running capture from an audio device. Buffers reach the handler given to
// AudioDevice::startCapture on the main thread until stop() or destruction.
class AudioCapture {
  public:
    using BufferHandler = std::function<void(const QByteArray& samples)>;

    virtual ~AudioCapture() = default;
    // Ends the capture; no buffer is delivered after it returns.
    virtual void stop() = 0;
};

}  // namespace audio
