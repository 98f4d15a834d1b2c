#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioFormat.h"

namespace audio {

// Capture from samples held in memory (a WAV file's), delivered in buffers as fast as a
// microphone would deliver them; after the last sample nothing more comes.
class FileCapture : public QObject, public AudioCapture {
    Q_OBJECT

  public:
    FileCapture(const AudioFormat& format, QByteArray samples, int bufferBytes,
                BufferHandler handler);
    void stop() override;
    // The input goes away: the capture stops and reports an interruption.
    void interrupt();

  private:
    void deliverDueBuffers();

    AudioFormat format_;
    QByteArray samples_;
    qsizetype bufferBytes_;
    BufferHandler handler_;
    qsizetype delivered_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace audio
