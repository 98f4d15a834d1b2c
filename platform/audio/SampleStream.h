#pragma once

#include <QIODevice>

#include "platform/audio/SampleQueue.h"

namespace audio {

// The samples a playback has been given and not yet handed on, read by a Qt audio sink that
// pulls them. It has no end: when it runs dry the sink waits until more are appended.
class SampleStream : public QIODevice {
    Q_OBJECT

  public:
    // Opens the stream for reading; it starts empty.
    SampleStream();
    // Queues samples and tells readers (readyRead).
    void append(const QByteArray& samples);
    // Drops what was not read.
    void clear() { queue_.clear(); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // Never at the end while open: a sink that sees the end of its source finishes the stream,
    // and the sound system's end-of-stream handling must not outlive a stopped sink.
    bool atEnd() const override { return !isOpen(); }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

  private:
    SampleQueue queue_;
};

}  // namespace audio
