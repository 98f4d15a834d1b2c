#pragma once

#include <ctime>

// The core's time source in seconds since the epoch: the system clock, or a test's own.
class Clock {
  public:
    virtual ~Clock() = default;
    // The current time in seconds.
    virtual time_t Now() const { return std::time(nullptr); }
};
