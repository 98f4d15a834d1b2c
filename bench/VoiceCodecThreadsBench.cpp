// A two-way call between two voice-data objects in one process, paced as the application
// paces it: each side captures a 0.4 s buffer every 0.4 s, its encoder's packets go straight to
// the other side's receive queue, and a 0.05 s tick delivers decoded buffers. Prints the CPU
// time of the codec threads per call side (goal: under 3 % of a core for both threads
// together), the time from capture to delivery and the buffers that never arrived.
// Usage: voice_codec_threads_bench [seconds, default 20]
#include "core/voice/EmptyJingleHandler.h"
#include "core/voice/CVoiceData.h"
#include "tests/core/files/ClipTestSupport.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(50);
constexpr int kTicksPerCapture = 8;  // 0.4 s
constexpr int kCaptureBytes = 6400;

// The voice data only asks its client whether an XMPP client exists.
struct ConnectedClient {
    const void* Session() const { return this; }
};

// The application's side of one call end: counts deliveries and their delay since capture.
class CallEnd : public EmptyJingleHandler {
  public:
    std::vector<Clock::time_point> captured;
    std::vector<double> delaysMs;

    void OnVoiceData(const char*, const char*, int) override {
        const size_t index = delaysMs.size();
        if (index < captured.size()) {
            const std::chrono::duration<double, std::milli> delay = Clock::now() - captured[index];
            delaysMs.push_back(delay.count());
        }
    }
};

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<char> pcm;
    for (int16_t sample : cliptest::SpeechLikeSamples(8000, 1, 0.4)) {
        pcm.push_back(static_cast<char>(sample & 0xFF));
        pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }

    ConnectedClient client;
    CallEnd endA;
    CallEnd endB;
    CVoiceData<ConnectedClient> sideA(client);
    CVoiceData<ConnectedClient> sideB(client);
    sideA.SetHandler(&endB);  // what A receives is B's voice
    sideB.SetHandler(&endA);
    sideA.SetPacketSink(
        [&](const char* payload, int length) { sideB.OnVoiceData(nullptr, payload, length); });
    sideB.SetPacketSink(
        [&](const char* payload, int length) { sideA.OnVoiceData(nullptr, payload, length); });

    const int ticks = seconds * 20;
    const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double mainStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const Clock::time_point start = Clock::now();
    for (int tick = 0; tick < ticks; ++tick) {
        std::this_thread::sleep_until(start + tick * kTick);
        if (tick % kTicksPerCapture == 0) {
            endA.captured.push_back(Clock::now());
            sideA.PushPcm("b", pcm.data(), kCaptureBytes);
            endB.captured.push_back(Clock::now());
            sideB.PushPcm("a", pcm.data(), kCaptureBytes);
        }
        sideA.DeliverDecoded();
        sideB.DeliverDecoded();
    }
    // The last captures get a few more ticks to arrive.
    for (int tick = 0; tick < kTicksPerCapture; ++tick) {
        std::this_thread::sleep_for(kTick);
        sideA.DeliverDecoded();
        sideB.DeliverDecoded();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double codecCpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) -
                            (Seconds(CLOCK_THREAD_CPUTIME_ID) - mainStart);

    std::vector<double> delays = endA.delaysMs;
    delays.insert(delays.end(), endB.delaysMs.begin(), endB.delaysMs.end());
    const size_t captured = endA.captured.size() + endB.captured.size();
    std::printf("%d s two-way call, 0.4 s buffers every 0.4 s each way, 0.05 s tick\n", seconds);
    std::printf(
        "codec threads (encoder + decoder) per call side: %.2f %% of a core (goal < 3 %%)\n",
        100.0 * codecCpu / 2 / wall);
    std::printf("capture to delivery: median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
                Percentile(delays, 0.5), Percentile(delays, 0.95), Percentile(delays, 1.0));
    std::printf("buffers lost: %zu of %zu\n", captured - delays.size(), captured);
    return 0;
}
