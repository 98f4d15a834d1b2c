#pragma once

#include "core/Clock.h"

// A clock that stands still until the test moves it.
class ManualClock : public Clock {
  public:
    explicit ManualClock(time_t start = 1000000) : m_now(start) {}
    time_t Now() const override { return m_now; }
    void Advance(time_t seconds) { m_now += seconds; }

  private:
    time_t m_now;
};
