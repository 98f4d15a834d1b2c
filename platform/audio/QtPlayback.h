#pragma once

#include <QAudioSink>
#include <QObject>

#include <memory>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPlayback.h"
#include "platform/audio/SampleStream.h"

namespace audio {

// Playback through a Qt audio sink that pulls written samples from a stream as it has room.
// The sink pulls rather than being pushed to: a pushed sink that runs dry asks the sound
// system to drain and is told of it later, even after it has been destroyed.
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
    bool sinkIsOpen() const;

    AudioFormat format_;
    SampleStream stream_;
    std::unique_ptr<QAudioSink> sink_;
    bool running_ = false;
    // Bytes written since the start, whether the sink has taken them yet or not.
    qint64 writtenBytes_ = 0;
};

}  // namespace audio
