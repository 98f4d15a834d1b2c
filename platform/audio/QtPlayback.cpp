#include "platform/audio/QtPlayback.h"

namespace audio {

QtPlayback::QtPlayback(std::unique_ptr<QAudioSink> sink) : sink_(std::move(sink)) {
    sink_->start(&stream_);
    running_ = sinkIsOpen() && sink_->error() == QAudio::NoError;
}

QtPlayback::~QtPlayback() {
    stop();
}

bool QtPlayback::isRunning() const {
    return running_;
}

void QtPlayback::write(const QByteArray& samples) {
    if (running_) {
        stream_.append(samples);
    }
}

qint64 QtPlayback::playedMicroseconds() const {
    return sink_->processedUSecs();
}

qint64 QtPlayback::pendingBytes() const {
    // The sink tells its room only while open; what it holds is its buffer less that room.
    const qint64 inSink = sinkIsOpen() ? sink_->bufferSize() - sink_->bytesFree() : 0;
    return stream_.bytesAvailable() + inSink;
}

void QtPlayback::setVolume(double volume) {
    sink_->setVolume(qBound(0.0, volume, 1.0));
}

void QtPlayback::stop() {
    stream_.clear();
    if (running_) {
        running_ = false;
        sink_->stop();
    }
}

bool QtPlayback::sinkIsOpen() const {
    const QAudio::State state = sink_->state();
    return state == QAudio::ActiveState || state == QAudio::IdleState;
}

}  // namespace audio
