#include "tests/support/TestPeer.h"

#include <chrono>
#include <thread>

TestPeer::TestPeer() {
    client.SetConnectionHandler(&connection);
    client.SetMessageHandler(&messages);
    client.SetRosterHandler(&social);
    client.SetUserinfoHandler(&social);
}

bool TestPeer::LogIn(const std::string& jid, const std::string& password) {
    connection.events.clear();
    return client.Login(jid.c_str(), password.c_str(), 2, "device-1", "2.3", 1) == 0 &&
           connection.PumpUntil(client, "logged-in");
}

bool PumpUntil(std::initializer_list<TestPeer*> peers, const std::function<bool()>& done,
               double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        for (TestPeer* peer : peers) {
            peer->client.OnTimer();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
