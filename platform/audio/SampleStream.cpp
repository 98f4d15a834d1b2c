/*
 * A read-only, unbuffered QIODevice over a SampleQueue: append queues bytes and signals readyRead,
 * readData copies out what is queued and drops it, and writeData refuses every write with -1.
 */
#include "platform/audio/SampleStream.h"

#include <cstring>

namespace audio {

SampleStream::SampleStream() {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void SampleStream::append(const QByteArray& samples) {
    if (samples.isEmpty()) {
        return;
    }
    queue_.append(samples);
    emit readyRead();
}

qint64 SampleStream::bytesAvailable() const {
    return queue_.size() + QIODevice::bytesAvailable();
}

qint64 SampleStream::readData(char* data, qint64 maxSize) {
    // When little or nothing is queued, the read returns fewer bytes or 0.
    const qsizetype size = qMin<qsizetype>(maxSize, queue_.size());
    std::memcpy(data, queue_.front(), size_t(size));
    queue_.drop(size);
    return size;
}

qint64 SampleStream::writeData(const char* /*data*/, qint64 /*maxSize*/) {
    return -1;
}

}  // namespace audio
