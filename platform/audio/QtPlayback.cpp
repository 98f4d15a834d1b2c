#include "platform/audio/QtPlayback.h"

namespace audio {

namespace {
constexpr int kFeedMilliseconds = 10;
}

QtPlayback::QtPlayback(const AudioFormat& format, std::unique_ptr<QAudioSink> sink)
    : format_(format), sink_(std::move(sink)) {
    output_ = sink_->start();
    connect(&timer_, &QTimer::timeout, this, &QtPlayback::feed);
}

QtPlayback::~QtPlayback() {
    stop();
}

bool QtPlayback::isRunning() const {
    return output_ != nullptr && sink_->error() == QAudio::NoError;
}

void QtPlayback::write(const QByteArray& samples) {
    queue_.append(samples);
    feed();
    if (!queue_.isEmpty()) {
        timer_.start(kFeedMilliseconds);
    }
}

qint64 QtPlayback::playedMicroseconds() const {
    return sink_->processedUSecs();
}

qint64 QtPlayback::pendingBytes() const {
    const bool inSink = sink_->state() == QAudio::ActiveState;
    return queue_.size() + (inSink ? sink_->bufferSize() - sink_->bytesFree() : 0);
}

void QtPlayback::setVolume(double volume) {
    sink_->setVolume(qBound(0.0, volume, 1.0));
}

void QtPlayback::stop() {
    timer_.stop();
    queue_.clear();
    if (output_ != nullptr) {
        output_ = nullptr;
        sink_->stop();
    }
}

void QtPlayback::feed() {
    if (output_ == nullptr) {
        return;
    }
    const qint64 room = sink_->bytesFree();
    const qsizetype size = qMin<qsizetype>(room - room % format_.bytesPerFrame(), queue_.size());
    if (size > 0) {
        queue_.drop(qMax<qint64>(output_->write(queue_.front(), size), 0));
    }
    if (queue_.isEmpty()) {
        timer_.stop();
    }
}

}  // namespace audio
