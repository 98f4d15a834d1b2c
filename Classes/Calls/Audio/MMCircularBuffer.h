#pragma once

#include <QMutex>
#include <QtGlobal>

#include <vector>

// A byte ring of a fixed size: one thread puts, another gets. It holds at most size - 1 bytes;
// a chunk that would fill it first empties it (the newest sound wins over the oldest). Every
// operation takes the ring's lock, so the writer and the reader may be different threads.
class MMCircularBuffer {
  public:
    // A zeroed ring of `capacity` bytes (0: a ring that takes nothing).
    explicit MMCircularBuffer(qsizetype capacity);

    qsizetype size() const { return size_; }
    // Bytes held.
    qsizetype length() const;
    bool empty() const;
    // Whether `n` more bytes would reach the size (true for a ring without storage).
    bool full(qsizetype n) const;
    void reset();
    // Copies min(n, held) bytes to `destination` and drops them from the ring; false (and
    // nothing copied) when the ring is empty. `copied` (optional) gets the byte count.
    bool getData(char* destination, qsizetype n, qsizetype* copied = nullptr);
    // Appends `n` bytes from `source`, first emptying the ring when they would fill it; false
    // for a null source, a ring without storage, or a chunk of the ring's size or more.
    bool putData(const char* source, qsizetype n);

  private:
    qsizetype heldLocked() const { return (rear_ + size_ - front_) % size_; }

    mutable QMutex mutex_;
    std::vector<char> data_;
    qsizetype size_;
    qsizetype front_ = 0;
    qsizetype rear_ = 0;
};
