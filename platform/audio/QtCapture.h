#pragma once

#include <QAudioSource>
#include <QObject>

#include <memory>

#include "platform/audio/AudioCapture.h"

namespace audio {

// Capture from a Qt audio source, cut into buffers of a fixed size.
class QtCapture : public QObject, public AudioCapture {
    Q_OBJECT

  public:
    // Takes a source that is not started yet and starts it.
    QtCapture(std::unique_ptr<QAudioSource> source, int bufferBytes, BufferHandler handler);
    ~QtCapture() override;
    // Whether the source runs (false when the sound system refused it).
    bool isRunning() const;
    void stop() override;

  private:
    void readAvailable();
    void checkState(QAudio::State state);

    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    qsizetype bufferBytes_;
    BufferHandler handler_;
    QByteArray pending_;
};

}  // namespace audio
