#include "core/xmpp/NonceRandom.h"

#include <sys/random.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

std::recursive_mutex g_turns;
bool g_seeded = false;
// The generator's state (the C library's largest kind), kept between scopes.
alignas(int32_t) char g_state[256];

}  // namespace

unsigned SystemRandomSeed() {
    unsigned seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        seed = std::random_device{}();
    }
    return seed;
}

unsigned SystemRandomBelow(unsigned bound) {
    // Draws past the last whole multiple of bound are drawn again, so no remainder is favoured.
    const unsigned limit = UINT_MAX - UINT_MAX % bound;
    unsigned value = 0;
    do {
        value = SystemRandomSeed();
    } while (value >= limit);
    return value % bound;
}

NonceRandomScope::NonceRandomScope() : m_turn(g_turns) {
    if (g_seeded) {
        m_previous = setstate(g_state);
    } else {
        m_previous = initstate(SystemRandomSeed(), g_state, sizeof g_state);
        g_seeded = true;
    }
}

NonceRandomScope::~NonceRandomScope() {
    setstate(m_previous);
}
