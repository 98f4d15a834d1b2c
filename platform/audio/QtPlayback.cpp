#include "platform/audio/QtPlayback.h"

namespace audio {

QtPlayback::QtPlayback(const AudioFormat& format, std::unique_ptr<QAudioSink> sink)
    : format_(format), sink_(std::move(sink)) {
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
        writtenBytes_ += samples.size();
    }
}

qint64 QtPlayback::playedMicroseconds() const {
    return sink_->processedUSecs();
}

qint64 QtPlayback::pendingBytes() const {
    if (!running_) {
        return 0;
    }
    // What the sink took and has not played yet: its own count of free room does not grow back
    // once it has run dry, so count from what it has played.
    const qint64 taken = writtenBytes_ - stream_.bytesAvailable();
    const qint64 unplayed = format_.microsecondsForBytes(taken) - sink_->processedUSecs();
    return stream_.bytesAvailable() + format_.bytesForMicroseconds(qMax<qint64>(unplayed, 0));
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
