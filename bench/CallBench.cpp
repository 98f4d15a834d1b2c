// A call between two logged-in cores through the local service on loopback, for 60 s (or the
// seconds given), paced as the application paces it: a 0.05 s tick on each side, and a 0.4 s
// capture buffer pushed every eighth tick at each side. Prints the time from the first captured
// sample of a buffer (0.4 s before the buffer is complete and pushed) to the decoded buffer
// reaching the other side's handler (where playback starts), beside the part after the push; the
// capture buffers that never arrived, the CPU time of the codec threads (an encoder and a decoder
// per side) and of the main thread, and the machine's load before and after.
//
// Usage: call_bench [seconds, default 60]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/CpuClock.h"
#include "core/CXmppClient.h"
#include "tests/core/files/ClipTestSupport.h"
#include "tests/support/LocalService.h"
#include "tests/support/PumpClients.h"
#include "tests/support/RecordingCallHandler.h"
#include "tests/support/TestPeer.h"

using mireval::test::LocalService;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int kTicksPerCapture = 8;  // 0.4 s
constexpr int kCaptureBytes = 6400;
// A buffer is pushed when complete: its first sample was captured this long before.
constexpr auto kCaptureDuration = kTicksPerCapture * kTick;

// Records call events and times each decoded buffer against the capture it came from.
class TimingCallHandler : public RecordingCallHandler {
  public:
    void OnVoiceData(const char* tag, const char* data, int length) override {
        RecordingCallHandler::OnVoiceData(tag, data, length);
        const size_t index = delaysMs.size();
        if (index < peerCaptured.size()) {
            delaysMs.push_back(
                std::chrono::duration<double, std::milli>(SteadyClock::now() - peerCaptured[index])
                    .count());
        }
    }
    std::vector<SteadyClock::time_point> peerCaptured;  // when the other side pushed
    std::vector<double> delaysMs;
};

// One call side; the recorder outlives the client that points at it.
struct Core {
    TimingCallHandler calls;
    TestPeer user;
    CXmppClient& client = user.client;
};

bool LogIn(Core& core, const std::string& jid) {
    core.client.SetTimeout(CXmppClient::kCallPortSetting, "0");
    core.client.SetJingleHandler(&core.calls);
    return core.user.LogIn(jid, kPassword) &&
           PumpClientsUntil({&core.client}, [&] { return !core.client.ResolvedHosts().empty(); });
}

void Tick(Core& a, Core& b) {
    for (Core* core : {&a, &b}) {
        core->client.OnTimer();
        core->client.PumpOutgoing();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    LocalService service;
    if (!service.running()) {
        std::fprintf(stderr, "the local service did not start\n%s", service.log().c_str());
        return 1;
    }
    const std::string numberA = "15500000011";
    const std::string numberB = "15500000012";
    service.addAccount(numberA, kPassword);
    service.addAccount(numberB, kPassword);
    // The threads the two client objects start are their codec threads.
    const std::map<std::string, double> threadsBefore = cpuclock::threadCpuSeconds();
    Core a;
    Core b;
    std::vector<std::string> codecThreads;
    for (const auto& [id, cpu] : cpuclock::threadCpuSeconds()) {
        if (threadsBefore.count(id) == 0) {
            codecThreads.push_back(id);
        }
    }
    if (!LogIn(a, service.jid(numberA)) || !LogIn(b, service.jid(numberB))) {
        std::fprintf(stderr, "login failed\n%s", service.log().c_str());
        return 1;
    }
    const std::string fullA = service.jid(numberA) + "/mv";
    const std::string fullB = service.jid(numberB) + "/mv";
    a.client.StartCall(fullB.c_str(), 8000, 1, "127.0.0.1");
    if (!PumpClientsUntil({&a.client, &b.client},
                          [&] { return !b.calls.Find("request ").empty(); }) ||
        b.client.AcceptCall(fullA.c_str(), 8000, 1, "127.0.0.1") != 0 ||
        !PumpClientsUntil(
            {&a.client, &b.client},
            [&] {
                return a.calls.Has("voice-ready " + fullB) && b.calls.Has("voice-ready " + fullA);
            },
            20)) {
        std::fprintf(stderr, "the call did not connect\n%s", service.log().c_str());
        return 1;
    }

    std::vector<char> pcm;
    for (int16_t sample : cliptest::SpeechLikeSamples(8000, 1, 0.4)) {
        pcm.push_back(static_cast<char>(sample & 0xFF));
        pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    const std::string loadBefore = cpuclock::loadAverage();
    const std::string mainThread = std::to_string(gettid());
    const std::map<std::string, double> cpuStart = cpuclock::threadCpuSeconds();
    const SteadyClock::time_point start = SteadyClock::now();
    const int ticks = seconds * 20;
    for (int tick = 0; tick < ticks; ++tick) {
        std::this_thread::sleep_until(start + tick * kTick);
        if (tick % kTicksPerCapture == 0) {
            b.calls.peerCaptured.push_back(SteadyClock::now());
            a.client.PushCallAudio("v", pcm.data(), kCaptureBytes);
            a.calls.peerCaptured.push_back(SteadyClock::now());
            b.client.PushCallAudio("v", pcm.data(), kCaptureBytes);
        }
        Tick(a, b);
    }
    // The last captures get a few more ticks to arrive.
    for (int tick = 0; tick < 2 * kTicksPerCapture; ++tick) {
        std::this_thread::sleep_until(start + (ticks + tick) * kTick);
        Tick(a, b);
    }
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    const std::map<std::string, double> cpuEnd = cpuclock::threadCpuSeconds();
    double codecCpu = 0;
    for (const std::string& id : codecThreads) {
        if (cpuEnd.count(id) != 0 && cpuStart.count(id) != 0) {
            codecCpu += cpuEnd.at(id) - cpuStart.at(id);
        }
    }
    const double mainCpu = cpuEnd.at(mainThread) - cpuStart.at(mainThread);
    a.client.HangUpCall(fullB.c_str());
    PumpClientsUntil({&a.client, &b.client},
                     [&] { return b.calls.Has("hang-up " + service.jid(numberA)); });

    std::vector<double> delays = a.calls.delaysMs;
    delays.insert(delays.end(), b.calls.delaysMs.begin(), b.calls.delaysMs.end());
    const size_t captured = a.calls.peerCaptured.size() + b.calls.peerCaptured.size();
    std::printf(
        "%d s call between two cores on loopback through the local service, 0.4 s "
        "buffers every 0.4 s each way, 0.05 s tick\n",
        seconds);
    const double bufferMs = std::chrono::duration<double, std::milli>(kCaptureDuration).count();
    std::printf(
        "mouth to ear (first captured sample to playback): median %.1f ms, 95th percentile "
        "%.1f ms, max %.1f ms\n",
        bufferMs + cpuclock::percentile(delays, 0.5), bufferMs + cpuclock::percentile(delays, 0.95),
        bufferMs + cpuclock::percentile(delays, 1.0));
    std::printf(
        "  of which filling the %.1f s capture buffer %.1f ms, and from its push to playback: "
        "median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
        bufferMs / 1000, bufferMs, cpuclock::percentile(delays, 0.5),
        cpuclock::percentile(delays, 0.95), cpuclock::percentile(delays, 1.0));
    std::printf("buffers lost: %zu of %zu\n", captured - delays.size(), captured);
    std::printf(
        "codec threads (%zu, an encoder and a decoder per side): %.2f %% of a core in "
        "all, %.2f %% per call side (goal < 3 %% for its encoder and decoder)\n",
        codecThreads.size(), 100.0 * codecCpu / wall, 100.0 * codecCpu / 2 / wall);
    std::printf("main thread (both ticks, XMPP and RTP): %.2f %% of a core\n",
                100.0 * mainCpu / wall);
    std::printf("load average before: %s\nload average after:  %s\n", loadBefore.c_str(),
                cpuclock::loadAverage().c_str());
    return delays.size() == captured ? 0 : 2;
}
