#include "platform/audio/FilePlayback.h"

#include <QtEndian>

namespace audio {

namespace {
constexpr int kTickMilliseconds = 10;
}

FilePlayback::FilePlayback(const AudioFormat& format, const QString& path)
    : format_(format), path_(path) {
    if (!path_.isEmpty()) {
        writer_.open(path_, format_);
    }
    connect(&timer_, &QTimer::timeout, this, &FilePlayback::playDueSamples);
}

void FilePlayback::write(const QByteArray& samples) {
    if (samples.isEmpty()) {
        return;
    }
    if (queue_.isEmpty()) {
        // Time spent with nothing to play gives no credit to what comes next.
        clockMicroseconds_ = format_.microsecondsForBytes(played_);
        sinceStart_.start();
        timer_.start(kTickMilliseconds);
    }
    queue_.append(samples);
}

qint64 FilePlayback::playedMicroseconds() const {
    return format_.microsecondsForBytes(played_);
}

void FilePlayback::stop() {
    timer_.stop();
    queue_.clear();
    writer_.finish();
}

void FilePlayback::playDueSamples() {
    // Read from one start, not summed tick by tick: each tick's fraction of a millisecond
    // would be lost, and the speaker would fall behind real time.
    const qint64 clock = clockMicroseconds_ + sinceStart_.nsecsElapsed() / 1000;
    const qint64 due = format_.bytesForMicroseconds(clock) - played_;
    const qsizetype size = qMin<qsizetype>(qMax<qint64>(due, 0), queue_.size());
    if (size > 0) {
        writer_.append(scaled(QByteArray(queue_.front(), size)));
        queue_.drop(size);
        played_ += size;
    }
    if (queue_.isEmpty()) {
        timer_.stop();
    }
}

QByteArray FilePlayback::scaled(QByteArray samples) const {
    if (volume_ >= 1.0) {
        return samples;
    }
    char* data = samples.data();
    for (qsizetype at = 0; at + 1 < samples.size(); at += 2) {
        const auto sample = qFromLittleEndian<qint16>(data + at);
        qToLittleEndian(qint16(sample * volume_), data + at);
    }
    return samples;
}

}  // namespace audio
