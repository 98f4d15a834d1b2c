/*
 * Captures from a QAudioSource in pull mode. Each readyRead appends what the source has to
 * pending_, and whole buffers of bufferBytes_ are cut from it for the handler. A source that stops
 * with an error reports an interruption.
 */
#include "platform/audio/QtCapture.h"

#include <QPointer>

namespace audio {

QtCapture::QtCapture(std::unique_ptr<QAudioSource> source, int bufferBytes, BufferHandler handler)
    : source_(std::move(source)), bufferBytes_(bufferBytes), handler_(std::move(handler)) {
    // start() returns the device to read from, or null when the source could not start; in that
    // case nothing is connected and isRunning() is false.
    input_ = source_->start();
    if (input_ != nullptr) {
        connect(input_, &QIODevice::readyRead, this, &QtCapture::readAvailable);
        connect(source_.get(), &QAudioSource::stateChanged, this, &QtCapture::checkState);
    }
}

QtCapture::~QtCapture() {
    stop();
}

bool QtCapture::isRunning() const {
    return input_ != nullptr && source_->error() == QAudio::NoError;
}

void QtCapture::stop() {
    handler_ = nullptr;
    if (input_ != nullptr) {
        input_->disconnect(this);
        input_ = nullptr;
        source_->stop();
    }
}

void QtCapture::checkState(QAudio::State state) {
    // A source that stops by itself lost its device (unplugged, the sound server gone).
    if (input_ != nullptr && state == QAudio::StoppedState && source_->error() != QAudio::NoError) {
        stop();
        reportInterruption();
    }
}

void QtCapture::readAvailable() {
    if (input_ == nullptr) {
        return;
    }
    pending_.append(input_->readAll());
    QPointer<QtCapture> alive(this);
    // Leftover bytes wait for the next read: 10,000 bytes with 4,410-byte buffers give two buffers
    // and keep 1,180.
    while (handler_ && pending_.size() >= bufferBytes_) {
        const QByteArray buffer = pending_.left(bufferBytes_);
        pending_.remove(0, bufferBytes_);
        // A copy: the handler may stop or drop this capture.
        const BufferHandler handler = handler_;
        handler(buffer);
        if (!alive) {
            return;
        }
    }
}

}  // namespace audio
