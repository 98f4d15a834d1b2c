#pragma once

#include <mutex>

// The library draws its SASL nonces from rand() and seeds rand() from the clock each time it
// makes a client, so two logins in one second would send the same nonce. While a scope lives,
// rand() draws from a generator of this process's own, seeded once from the system's random
// source and never seeded again; the generator that was in use is back when the scope ends.
// Scopes on different threads take turns; a scope may open inside another on one thread.
class NonceRandomScope {
  public:
    NonceRandomScope();
    ~NonceRandomScope();
    NonceRandomScope(const NonceRandomScope&) = delete;
    NonceRandomScope& operator=(const NonceRandomScope&) = delete;

  private:
    std::unique_lock<std::recursive_mutex> m_turn;
    char* m_previous;
};

// A seed from the system's random source.
unsigned SystemRandomSeed();
// A number from 0 to bound - 1 (bound > 0) from the system's random source, each as likely.
unsigned SystemRandomBelow(unsigned bound);
