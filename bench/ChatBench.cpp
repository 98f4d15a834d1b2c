// Chat texts between two logged-in cores through the local service: messages per second and
// the time from sending a text to its receipt (median and 99th percentile), once one text at a
// time and once with many in flight, beside the same exchange between two slixmpp clients on
// the same service. Twice: without the tick, each side reading as soon as its socket has input
// (as the program's socket watch runs its client between ticks, and as the slixmpp clients'
// event loop wakes on input; a busy loop instead loses the processor to every other program on
// a shared machine), then paced as the program's hub runs its client (a tick of 0.05 s, and a
// follow-up tick 5 ms after a tick that received anything, each tick reading and then running the
// send pump; each side on its own ticks, the receiver's half a tick after the sender's), with each
// slixmpp client seeing its socket's input at the same ticks.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingMessageHandler.h"

using mireval::test::LocalService;
using mireval::test::runCommand;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "bench-secret";

struct Run {
    const char* name;
    int count;
    int window;  // texts in flight at most (below 100, the number of distinct ids)
};
constexpr Run kRuns[] = {{"one at a time", 500, 1}, {"50 in flight", 5000, 50}};
// Paced, a text takes a few ticks: fewer of them.
constexpr Run kPacedRuns[] = {{"one at a time", 200, 1}, {"50 in flight", 2000, 50}};
// The hub's pacing of its client.
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kFollowUp = std::chrono::milliseconds(5);
constexpr int kTickMs = 50;

struct Result {
    double rate = 0;
    double median = 0;
    double p99 = 0;
};

// Times each text from its sending to its receipt.
class TimingMessageHandler : public RecordingMessageHandler {
  public:
    void OnMessageAcked(const char* to, const char* text) override {
        auto sent = sentAt.find(text);
        if (sent != sentAt.end()) {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(SteadyClock::now() - sent->second)
                    .count());
            sentAt.erase(sent);
        }
    }
    std::map<std::string, SteadyClock::time_point> sentAt;
    std::vector<double> latencies;
};

struct Core {
    RecordingConnectionHandler connection;
    TimingMessageHandler messages;
    CXmppClient client;
};

bool LogIn(Core& core, const std::string& jid) {
    core.client.SetTrustedCertificate(
        mireval::test::LocalService::certificateOf(jid.substr(jid.rfind('@') + 1)));
    core.client.SetConnectionHandler(&core.connection);
    core.client.SetMessageHandler(&core.messages);
    return core.client.Login(jid.c_str(), kPassword, 2, "bench", "2.3", 1) == 0 &&
           core.connection.PumpUntil(core.client, "logged-in");
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size()));
    return values[std::min(values.size() - 1, at)];
}

// One side's ticks as the hub runs them: the periodic tick, and a follow-up after input.
struct HubPacing {
    SteadyClock::time_point nextTick;
    std::optional<SteadyClock::time_point> followUp;

    SteadyClock::time_point due() const {
        return followUp ? std::min(nextTick, *followUp) : nextTick;
    }
    // Runs the tick if it is due at `now`, as the hub's recvAndSend does.
    void tickIfDue(CXmppClient& client, SteadyClock::time_point now) {
        if (now < due()) {
            return;
        }
        if (followUp && now >= *followUp) {
            followUp.reset();
        }
        while (nextTick <= now) {
            nextTick += kTick;
        }
        client.OnTimer();
        client.PumpOutgoing();
        const bool flood = client.ReceiveBudgetUsedUp();
        if ((flood || client.ReceivedInLastTick()) && !followUp) {
            followUp = now + (flood ? SteadyClock::duration::zero()
                                    : std::chrono::duration_cast<SteadyClock::duration>(kFollowUp));
        }
    }
};

// `paced`: both sides ticked as the hub ticks them; otherwise each reads once its socket has input.
bool Exchange(Core& sender, Core& receiver, const std::string& to, const Run& run, bool paced,
              Result* result) {
    TimingMessageHandler& timing = sender.messages;
    timing.latencies.clear();
    int sent = 0;
    const auto start = SteadyClock::now();
    const auto deadline = start + std::chrono::seconds(300);
    HubPacing senderPacing{start, {}};
    // Each user's program ticks on its own; the receiver's ticks fall half a tick after the
    // sender's (the slixmpp reference is paced the same way).
    HubPacing receiverPacing{start + kTick / 2, {}};
    while (static_cast<int>(timing.latencies.size()) < run.count) {
        while (sent < run.count && static_cast<int>(timing.sentAt.size()) < run.window) {
            const std::string text = "text " + std::to_string(sent++);
            timing.sentAt[text] = SteadyClock::now();
            sender.client.SendChatText(to.c_str(), text.c_str());
        }
        if (paced) {
            std::this_thread::sleep_until(std::min(senderPacing.due(), receiverPacing.due()));
            const auto now = SteadyClock::now();
            receiverPacing.tickIfDue(receiver.client, now);
            senderPacing.tickIfDue(sender.client, now);
        } else {
            pollfd sockets[] = {{receiver.client.SessionSocket(), POLLIN, 0},
                                {sender.client.SessionSocket(), POLLIN, 0}};
            poll(sockets, 2, 5);
            receiver.client.ReceiveNow();
            sender.client.ReceiveNow();
        }
        if (SteadyClock::now() > deadline) {
            return false;
        }
    }
    const std::chrono::duration<double> took = SteadyClock::now() - start;
    result->rate = run.count / took.count();
    result->median = Percentile(timing.latencies, 0.5);
    result->p99 = Percentile(timing.latencies, 0.99);
    return true;
}

bool Reference(const LocalService& service, const Run& run, bool paced, Result* result) {
    const std::string script = std::string(MIREVAL_SOURCE_DIR) + "/bench/slixmpp_chat_pair.py";
    std::string output;
    if (runCommand({"/usr/bin/python3", script, service.address(), service.certificatePath(),
                    "15500000003", "15500000004", kPassword, std::to_string(run.count),
                    std::to_string(run.window), std::to_string(paced ? kTickMs : 0)},
                   "", &output) != 0) {
        return false;
    }
    return std::sscanf(output.c_str(), "rate %lf median %lf p99 %lf", &result->rate,
                       &result->median, &result->p99) == 3;
}

}  // namespace

int main() {
    LocalService service;
    if (!service.running()) {
        std::fprintf(stderr, "the local service did not start\n%s", service.log().c_str());
        return 1;
    }
    for (const char* phone : {"15500000001", "15500000002", "15500000003", "15500000004"}) {
        service.addAccount(phone, kPassword);
    }
    Core sender;
    Core receiver;
    if (!LogIn(sender, service.jid("15500000001")) ||
        !LogIn(receiver, service.jid("15500000002"))) {
        std::fprintf(stderr, "login failed\n%s", service.log().c_str());
        return 1;
    }
    for (const bool paced : {false, true}) {
        std::printf("%s\n", paced ? "paced as the hub: 0.05 s tick, follow-up, send pump"
                                  : "no tick: each side reads when its socket has input");
        std::printf("%-14s %22s   %22s\n", "", "two cores", "two slixmpp clients");
        std::printf("%-14s %8s %6s %6s   %8s %6s %6s\n", "texts", "per s", "median", "p99", "per s",
                    "median", "p99");
        for (const Run& run : paced ? kPacedRuns : kRuns) {
            Result ours;
            Result reference;
            if (!Exchange(sender, receiver, service.jid("15500000002"), run, paced, &ours)) {
                std::fprintf(stderr, "%s: not every text was acknowledged\n", run.name);
                return 1;
            }
            if (!Reference(service, run, paced, &reference)) {
                std::fprintf(stderr, "%s: the slixmpp reference failed\n", run.name);
                return 1;
            }
            std::printf("%-14s %8.0f %6.2f %6.2f   %8.0f %6.2f %6.2f   (latency in ms)\n", run.name,
                        ours.rate, ours.median, ours.p99, reference.rate, reference.median,
                        reference.p99);
        }
    }
    return 0;
}
