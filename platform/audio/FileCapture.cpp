/*
 * Feeds held samples to a handler in fixed buffers at real-time pace. A 10 ms timer checks how
 * much sound a microphone would have delivered by now and passes on each buffer once all of it is
 * due.
 */
#include "platform/audio/FileCapture.h"

#include <QPointer>

namespace audio {

namespace {
constexpr int kTickMilliseconds = 10;
}

FileCapture::FileCapture(const AudioFormat& format, QByteArray samples, int bufferBytes,
                         BufferHandler handler)
    : format_(format),
      samples_(std::move(samples)),
      bufferBytes_(qMax(bufferBytes - bufferBytes % format.bytesPerFrame(),
                        qsizetype(format.bytesPerFrame()))),
      handler_(std::move(handler)) {
    connect(&timer_, &QTimer::timeout, this, &FileCapture::deliverDueBuffers);
    timer_.start(kTickMilliseconds);
    clock_.start();
}

void FileCapture::stop() {
    timer_.stop();
    handler_ = nullptr;
}

void FileCapture::interrupt() {
    stop();
    reportInterruption();
}

void FileCapture::deliverDueBuffers() {
    const qsizetype due = qMin<qsizetype>(
        format_.bytesForMicroseconds(clock_.nsecsElapsed() / 1000), samples_.size());
    QPointer<FileCapture> alive(this);
    while (handler_ && delivered_ < samples_.size()) {
        const qsizetype size = qMin(bufferBytes_, samples_.size() - delivered_);
        // Only a buffer that is wholly due goes out; the last one may be shorter.
        if (delivered_ + size > due) {
            break;
        }
        const QByteArray buffer = samples_.mid(delivered_, size);
        delivered_ += size;
        // A copy: the handler may stop or drop this capture.
        const BufferHandler handler = handler_;
        handler(buffer);
        if (!alive) {
            return;
        }
    }
    if (delivered_ == samples_.size()) {
        timer_.stop();
    }
}

}  // namespace audio
