/*
 * The ring is a fixed byte vector with a read index (front_) and a write index (rear_), both taken
 * modulo size_. Equal indices mean empty, which is why at most size - 1 bytes are ever held. Every
 * public method takes mutex_, and heldLocked must only be called with it held and size_ above
 * zero.
 */
#include "Classes/Calls/Audio/MMCircularBuffer.h"

#include <algorithm>
#include <cstring>

// A negative capacity is clamped to 0, giving a ring that refuses every put.
MMCircularBuffer::MMCircularBuffer(qsizetype capacity)
    : data_(static_cast<size_t>(std::max<qsizetype>(capacity, 0)), 0),
      size_(std::max<qsizetype>(capacity, 0)) {}

qsizetype MMCircularBuffer::length() const {
    QMutexLocker lock(&mutex_);
    // The size_ check keeps heldLocked from taking a modulo by zero.
    return size_ > 0 ? heldLocked() : 0;
}

bool MMCircularBuffer::empty() const {
    QMutexLocker lock(&mutex_);
    return rear_ == front_;
}

bool MMCircularBuffer::full(qsizetype n) const {
    QMutexLocker lock(&mutex_);
    return size_ == 0 || heldLocked() + n >= size_;
}

void MMCircularBuffer::reset() {
    QMutexLocker lock(&mutex_);
    front_ = rear_ = 0;
}

bool MMCircularBuffer::getData(char* destination, qsizetype n, qsizetype* copied) {
    QMutexLocker lock(&mutex_);
    if (copied != nullptr)
        *copied = 0;
    if (rear_ == front_ || destination == nullptr || n <= 0)
        return false;
    // Wrap example: size 10, front 8, rear 3 holds 5; a get of 5 copies 2 bytes from 8–9, then 3
    // bytes from 0–2, and front becomes 3.
    const qsizetype count = std::min(n, heldLocked());
    const qsizetype first = std::min(count, size_ - front_);
    std::memcpy(destination, data_.data() + front_, static_cast<size_t>(first));
    std::memcpy(destination + first, data_.data(), static_cast<size_t>(count - first));
    front_ = (front_ + count) % size_;
    if (copied != nullptr)
        *copied = count;
    return true;
}

bool MMCircularBuffer::putData(const char* source, qsizetype n) {
    QMutexLocker lock(&mutex_);
    // A chunk of the ring's size or more can never be held whole.
    if (size_ == 0 || source == nullptr || n <= 0 || n >= size_)
        return false;
    // Example: size 10 with 6 held and n = 4 gives 10 ≥ 10, so the ring is emptied first; after
    // the write rear_ still differs from front_, keeping "equal means empty" true.
    if (heldLocked() + n >= size_)
        front_ = rear_ = 0;
    // The first copy runs up to the vector's end, and the second continues from index 0 with the
    // rest, which is zero bytes when the chunk does not wrap.
    const qsizetype first = std::min(n, size_ - rear_);
    std::memcpy(data_.data() + rear_, source, static_cast<size_t>(first));
    std::memcpy(data_.data(), source + first, static_cast<size_t>(n - first));
    rear_ = (rear_ + n) % size_;
    return true;
}
