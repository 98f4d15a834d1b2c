#pragma once

#include <QByteArray>

namespace audio {

// Samples waiting to be played, taken from the front without moving the rest each time (a
// long clip is queued whole and taken a few milliseconds at a time).
class SampleQueue {
  public:
    void append(const QByteArray& samples);
    qsizetype size() const { return data_.size() - head_; }
    bool isEmpty() const { return size() == 0; }
    // The bytes held, oldest first (valid until the next change).
    const char* front() const { return data_.constData() + head_; }
    // Removes up to `count` bytes from the front.
    void drop(qsizetype count);
    void clear();

  private:
    QByteArray data_;
    qsizetype head_ = 0;
};

}  // namespace audio
