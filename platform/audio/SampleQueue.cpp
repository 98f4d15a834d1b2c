/*
 * Bytes are taken from the front by advancing head_; the consumed prefix is removed only once it
 * is at least half the buffer, or all of it.
 */
#include "platform/audio/SampleQueue.h"

namespace audio {

void SampleQueue::append(const QByteArray& samples) {
    if (head_ > 0 && head_ >= data_.size() / 2) {
        data_.remove(0, head_);
        head_ = 0;
    }
    data_.append(samples);
}

void SampleQueue::drop(qsizetype count) {
    head_ += qBound<qsizetype>(0, count, size());
    if (head_ == data_.size()) {
        clear();
    }
}

void SampleQueue::clear() {
    data_.clear();
    head_ = 0;
}

}  // namespace audio
