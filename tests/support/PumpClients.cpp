/*
 * Drives clients' timers from the test thread in a polling loop until a condition holds or a
 * deadline passes; the second overload also pumps outgoing data for chosen clients each round.
 */
#include "tests/support/PumpClients.h"

#include <chrono>
#include <thread>

bool PumpClientsUntil(const std::vector<IXmppClient*>& clients, const std::function<bool()>& done,
                      double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    // done() is checked before any tick, so a condition that already holds returns true at once,
    // even with seconds 0. The deadline only matters while done() is false.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        for (IXmppClient* client : clients) {
            client->OnTimer();
        }
        // The 5 ms pause between rounds keeps the loop from spinning on the CPU.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The send pumps run inside the condition check, so that they run once per round of ticks.
bool PumpClientsUntil(const std::vector<IXmppClient*>& clients,
                      const std::vector<IXmppClient*>& senders, const std::function<bool()>& done,
                      double seconds) {
    return PumpClientsUntil(
        clients,
        [&] {
            // senders and done are captured by reference; this is sound because the lambda only
            // lives during the call below.
            for (IXmppClient* client : senders) {
                client->PumpOutgoing();
            }
            return done();
        },
        seconds);
}
