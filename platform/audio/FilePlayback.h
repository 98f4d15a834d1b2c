#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/SampleQueue.h"
#include "platform/audio/WavWriter.h"

namespace audio {

// Playback into a WAV file (or nowhere), paced like a speaker: queued samples are "played"
// as real time passes, and a dry queue is silence that is not written.
class FilePlayback : public QObject, public AudioPlayback {
    Q_OBJECT

  public:
    // `path` empty: the sound is dropped.
    FilePlayback(const AudioFormat& format, const QString& path);
    bool isOpen() const { return path_.isEmpty() || writer_.isOpen(); }

    void write(const QByteArray& samples) override;
    qint64 playedMicroseconds() const override;
    qint64 pendingBytes() const override { return queue_.size(); }
    void setVolume(double volume) override { volume_ = qBound(0.0, volume, 1.0); }
    void stop() override;

  private:
    void playDueSamples();
    QByteArray scaled(QByteArray samples) const;

    AudioFormat format_;
    QString path_;
    WavWriter writer_;
    SampleQueue queue_;
    qint64 played_ = 0;
    // The speaker's clock: clockMicroseconds_ when sinceStart_ started.
    qint64 clockMicroseconds_ = 0;
    double volume_ = 1.0;
    QElapsedTimer sinceStart_;
    QTimer timer_;
};

}  // namespace audio
