#pragma once

#include <QByteArray>
#include <QThread>

#include <atomic>

#include "Classes/Calls/Audio/MMCircularBuffer.h"

namespace audio {
class AudioDevice;
class AudioPlayback;
}  // namespace audio

// Plays the peer's voice during a call on a thread of its own. The main thread appends decoded
// PCM to a 1 MiB ring; the thread keeps three buffers of 4800 bytes (0.3 s) queued on the
// speaker from it. When the ring runs dry the speaker stays silent until more arrives.
class AudioOutputThread : public QThread {
    Q_OBJECT

  public:
    static constexpr qsizetype RingBytes = 1048576;
    static constexpr qsizetype BufferBytes = 4800;
    static constexpr int BuffersInFlight = 3;

    explicit AudioOutputThread(audio::AudioDevice& device, QObject* parent = nullptr);
    ~AudioOutputThread() override;

    // Queues PCM of the peer's voice (main thread).
    void revVoiceData(const QByteArray& samples);
    // Ends the playback and the thread; what was not played is dropped.
    void stopPlayer();
    // Bytes handed to the speaker so far.
    qint64 bytesPlayed() const { return played_; }

  signals:
    // The speaker could not be opened (sent from the thread; `why` is the device's reason).
    void playbackFailed(const QString& why);

  protected:
    void run() override;

  private:
    // Tops the speaker's queue up from the ring (output thread).
    void feed(audio::AudioPlayback& playback);

    audio::AudioDevice& device_;
    MMCircularBuffer outputBuffer_{RingBytes};
    std::atomic<bool> playing_{false};
    std::atomic<qint64> played_{0};
};
