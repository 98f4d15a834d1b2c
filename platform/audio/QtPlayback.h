#pragma once

#include <QAudioSink>
#include <QObject>
#include <QTimer>

#include <memory>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/SampleQueue.h"

namespace audio {

// Playback through a Qt audio sink: written samples wait in a queue that feeds the sink as it
// has room.
class QtPlayback : public QObject, public AudioPlayback {
    Q_OBJECT

  public:
    // Takes a sink that is not started yet and starts it.
    QtPlayback(const AudioFormat& format, std::unique_ptr<QAudioSink> sink);
    ~QtPlayback() override;
    // Whether the sink runs (false when the sound system refused it).
    bool isRunning() const;

    void write(const QByteArray& samples) override;
    qint64 playedMicroseconds() const override;
    qint64 pendingBytes() const override;
    void setVolume(double volume) override;
    void stop() override;

  private:
    void feed();

    AudioFormat format_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* output_ = nullptr;
    SampleQueue queue_;
    QTimer timer_;
};

}  // namespace audio
