/*
 * Plays a loaded 16-bit WAV clip by handing every sample from the current position to one device
 * playback and polling that playback on a timer. The position is kept in bytes: pausedBytes_ while
 * stopped, and startBytes_ plus the playback's played time while running. Pausing or seeking ends
 * the playback, and play() starts a new one from the saved position. Once nothing is pending,
 * tick() resets the position to 0 and reports completion.
 */
#include "platform/audio/AudioPlayer.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/WavFile.h"

namespace audio {

namespace {
constexpr int kProgressMilliseconds = 20;
}

AudioPlayer::AudioPlayer(AudioDevice* device) : device_(device) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

AudioPlayer::~AudioPlayer() {
    stop();
}

// Stops first so no playback runs on with a format and samples that are about to change; the new
// clip starts at 0.
bool AudioPlayer::loadFile(const QString& path, QString* error) {
    stop();
    pausedBytes_ = 0;
    return WavFile::read(path, &format_, &samples_, error);
}

bool AudioPlayer::loadData(const QByteArray& wav, QString* error) {
    stop();
    pausedBytes_ = 0;
    return WavFile::parse(wav, &format_, &samples_, error);
}

bool AudioPlayer::play(QString* error) {
    if (playback_ != nullptr) {
        return true;
    }
    if (samples_.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("no clip loaded");
        }
        return false;
    }
    playback_ = device().startPlayback(format_, error);
    if (playback_ == nullptr) {
        return false;
    }
    playback_->setVolume(volume_);
    // A playback counts time from its own start, so its origin in the clip is kept to turn played
    // time back into a clip position.
    startBytes_ = pausedBytes_;
    playback_->write(samples_.mid(startBytes_));
    timer_.start(kProgressMilliseconds);
    return true;
}

void AudioPlayer::pause() {
    if (playback_ == nullptr) {
        return;
    }
    pausedBytes_ = positionBytes();
    timer_.stop();
    playback_->stop();
    playback_.reset();
}

void AudioPlayer::stop() {
    pause();
}

double AudioPlayer::duration() const {
    return format_.isValid() ? double(samples_.size()) / double(format_.bytesPerSecond()) : 0;
}

double AudioPlayer::currentTime() const {
    return double(positionBytes()) / double(format_.bytesPerSecond());
}

void AudioPlayer::setCurrentTime(double seconds) {
    const bool wasPlaying = isPlaying();
    pause();
    // Seconds below 0 clamp to 0, and positions past the end clamp to the clip's size.
    const qint64 bytes = format_.bytesForMicroseconds(qint64(qMax(0.0, seconds) * 1e6));
    pausedBytes_ = qMin<qint64>(bytes, samples_.size());
    if (wasPlaying) {
        play();
    }
}

void AudioPlayer::setVolume(double volume) {
    volume_ = qBound(0.0, volume, 1.0);
    if (playback_ != nullptr) {
        playback_->setVolume(volume_);
    }
}

qint64 AudioPlayer::positionBytes() const {
    if (playback_ == nullptr) {
        return pausedBytes_;
    }
    const qint64 played = format_.bytesForMicroseconds(playback_->playedMicroseconds());
    return qMin<qint64>(startBytes_ + played, samples_.size());
}

void AudioPlayer::tick() {
    if (playback_ == nullptr) {
        return;
    }
    // play() queues the rest of the clip at once, so a dry queue means it has played out.
    if (playback_->pendingBytes() > 0) {
        if (progress_) {
            progress_(currentTime());
        }
        return;
    }
    timer_.stop();
    playback_->stop();
    playback_.reset();
    pausedBytes_ = 0;
    if (progress_) {
        progress_(duration());
    }
    // A copy: the handler may drop this player.
    if (const FinishedHandler finished = finished_) {
        finished(true);
    }
}

AudioDevice& AudioPlayer::device() const {
    return device_ != nullptr ? *device_ : AudioDevice::current();
}

}  // namespace audio
