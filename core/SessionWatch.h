#pragma once

#include <cstdint>

// Tells whether the session it was made under has ended since: any callback may end the
// session (a logout, another login), so code that goes on after calling out checks first.
class SessionWatch {
  public:
    explicit SessionWatch(const uint64_t& generation)
        : m_generation(generation), m_start(generation) {}

    bool Ended() const { return m_generation != m_start; }

  private:
    const uint64_t& m_generation;
    uint64_t m_start;
};
