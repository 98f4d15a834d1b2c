#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPlayback.h"

namespace audio {

class AudioDevice;

// Plays one WAV clip on an audio device, reporting progress while it plays and completion
// when it reaches its end. Main thread only.
class AudioPlayer {
  public:
    using ProgressHandler = std::function<void(double seconds)>;
    using FinishedHandler = std::function<void(bool successfully)>;

    // `device` null: AudioDevice::current() at the time of each play.
    explicit AudioPlayer(AudioDevice* device = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Loads the clip of a WAV file or of a WAV file's bytes; false with `error` when it is not
    // 16-bit PCM. Stops what was playing.
    bool loadFile(const QString& path, QString* error = nullptr);
    bool loadData(const QByteArray& wav, QString* error = nullptr);

    // Plays from currentTime(); false with `error` when nothing is loaded or no output plays.
    bool play(QString* error = nullptr);
    // Stops playing and keeps the position; play() continues from there.
    void pause();
    // Stops playing; the position stays where it was (set it to 0 to start over).
    void stop();
    bool isPlaying() const { return playback_ != nullptr; }

    // Length of the clip in seconds.
    double duration() const;
    // Position in seconds; setting it while playing continues from there.
    double currentTime() const;
    void setCurrentTime(double seconds);
    // 0 (silent) to 1.
    void setVolume(double volume);
    double volume() const { return volume_; }
    AudioFormat format() const { return format_; }

    // Told the position about every 20 ms while playing.
    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }
    // Told when the clip has played to its end (the position is then back at 0).
    void setFinishedHandler(FinishedHandler handler) { finished_ = std::move(handler); }

  private:
    // The device given at construction, else the program's device of the moment.
    AudioDevice& device() const;
    void tick();
    qint64 positionBytes() const;

    AudioDevice* device_;
    AudioFormat format_;
    QByteArray samples_;
    std::unique_ptr<AudioPlayback> playback_;
    qint64 startBytes_ = 0;
    qint64 pausedBytes_ = 0;
    double volume_ = 1.0;
    QTimer timer_;
    ProgressHandler progress_;
    FinishedHandler finished_;
};

}  // namespace audio
