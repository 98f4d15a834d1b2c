// Heap growth per login/logout cycle of one client object: 300 cycles after a warm-up, against
// the local service and against Prosody (both over TLS). A phone-like day of reconnects must not
// cost memory: the goal is under 1 KB per cycle.
#include <malloc.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/CXmppClient.h"
#include "tests/support/LocalService.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/RecordingConnectionHandler.h"

using mireval::test::LocalService;
using mireval::test::ProsodyServer;

namespace {

constexpr const char* kPhone = "13800000001";
constexpr const char* kPassword = "bench-secret";
constexpr int kWarmUpCycles = 20;
constexpr int kCycles = 300;
constexpr double kGoalBytes = 1024;

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One login that reaches the logged-in state, then the logout; false when the login failed.
bool Cycle(CXmppClient& client, RecordingConnectionHandler& events, const std::string& jid) {
    events.events.clear();
    if (client.Login(jid.c_str(), kPassword, 2, "bench", "2.3", 1) != 0 ||
        !events.PumpUntil(client, "logged-in", 10)) {
        std::fprintf(stderr, "login failed: %s\n", events.Describe().c_str());
        return false;
    }
    client.Logout();
    client.OnTimer();
    return true;
}

// Bytes of heap kept per cycle (negative: less in use than before), or -1e9 on failure.
double GrowthPerCycle(const std::string& jid, const std::string& trustedCertificate) {
    RecordingConnectionHandler events;
    events.events.reserve(16);
    CXmppClient client;
    client.SetConnectionHandler(&events);
    client.SetTrustedCertificate(trustedCertificate);
    for (int i = 0; i < kWarmUpCycles; ++i) {
        if (!Cycle(client, events, jid)) {
            return -1e9;
        }
    }
    malloc_trim(0);
    const size_t before = HeapInUse();
    for (int i = 0; i < kCycles; ++i) {
        if (!Cycle(client, events, jid)) {
            return -1e9;
        }
    }
    malloc_trim(0);
    const size_t after = HeapInUse();
    return (static_cast<double>(after) - static_cast<double>(before)) / kCycles;
}

void Report(const char* name, double bytes) {
    std::printf("%-28s %10.0f bytes per cycle  (goal: under %.0f)  %s\n", name, bytes, kGoalBytes,
                bytes < kGoalBytes ? "met" : "NOT MET");
}

}  // namespace

int main() {
    LocalService service;
    if (!service.running() || !service.addAccount(kPhone, kPassword)) {
        std::fprintf(stderr, "local service did not start:\n%s\n", service.log().c_str());
        return 1;
    }
    ProsodyServer prosody;
    if (!prosody.running() || !prosody.addAccount(kPhone, kPassword)) {
        std::fprintf(stderr, "prosody did not start:\n%s\n", prosody.log().c_str());
        return 1;
    }
    std::printf("login/logout cycles: %d after %d to warm up\n", kCycles, kWarmUpCycles);
    Report("local service, TLS", GrowthPerCycle(service.jid(kPhone), service.certificatePath()));
    Report("prosody, TLS", GrowthPerCycle(prosody.jid(kPhone), prosody.certificatePath()));
    return 0;
}
