// A call between two users, each in the whole program's window in a process of its own
// (tests/peer's mireval_window_peer, offscreen), against the local service on loopback, for 60 s
// (or the seconds given): A dials B on the dial pad, B answers on its incoming-call screen, and
// the voice goes both ways through the call screens, their audio threads and the core's media
// transport, over the file audio backend. Each microphone is silence with a marked tone burst
// every 0.9 s (TimingAudioDevice), so that the bursts fall at every place of the 0.4 s capture
// buffers; each window logs when its capture started, when it pushed each buffer and when its
// playback played each burst's first sample, on the monotonic clock the two processes share.
//
// Prints, each beside its goal:
// - capture to playback: from a burst's first sample as the microphone hears it to the moment
//   the other side's playback has played it, seen on its feeding thread's 20 ms tick (so up to
//   20 ms late, never early); split into the capture buffer's length, the lag of its push and
//   the time from its push to its own first sample playing;
// - lost buffers: capture buffers pushed at one side whose sound never reached the other side's
//   playback, and bursts that never played;
// - CPU of each window's process (all its threads, /proc) over the call's seconds; each includes
//   the peer program's 10 ms poll of its command file, and stands beside the same window
//   logged in and idle just before the call;
// and the machine's load before and after.
//
// Usage: call_windows_bench [seconds, default 60]  (build mireval_window_peer first)
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/CpuClock.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/WavFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"
#include "tests/support/window/PeerProcess.h"
#include "tests/support/window/TimingAudioDevice.h"

using mireval::test::LocalService;
using mireval::test::PeerProcess;

namespace {

constexpr const char* kPassword = "bench-secret";
constexpr const char* kPeerProgram = MIREVAL_BINARY_DIR "/tests/mireval_window_peer";
constexpr double kBufferSeconds = 0.4;
constexpr qint64 kBufferBytes = 6400;
// After the call's seconds, time for the last buffers to arrive and play before the hang-up.
constexpr int kTailMs = 3000;
constexpr int kSettleMs = 3000;

// What one window's audio timing log holds.
struct Timing {
    qint64 captureStart = -1;
    std::vector<qint64> pushed;  // by buffer index
    struct Played {
        int pitch;
        qint64 at;
    };
    std::vector<Played> played;
    qint64 received = -1;

    static Timing read(const std::string& path) {
        Timing timing;
        for (const QString& line :
             QString::fromStdString(mireval::test::readTextFile(path)).split('\n')) {
            const QStringList fields = line.split(' ');
            if (fields[0] == "capture" && fields.size() == 2) {
                timing.captureStart = fields[1].toLongLong();
            } else if (fields[0] == "pushed" && fields.size() == 3) {
                timing.pushed.resize(fields[1].toUInt() + 1, -1);
                timing.pushed[fields[1].toUInt()] = fields[2].toLongLong();
            } else if (fields[0] == "played" && fields.size() == 4) {
                timing.played.push_back({fields[1].toInt(), fields[3].toLongLong()});
            } else if (fields[0] == "received" && fields.size() == 2) {
                timing.received = fields[1].toLongLong();
            }
        }
        return timing;
    }
};

// One direction of the call: the bursts `from` captured against those `to` played.
struct Direction {
    std::vector<double> totalMs;  // first captured sample to playback
    // Its parts beside the capture buffer's length: the buffer complete to its push, and its
    // push to its own first sample playing (transport, decoding, the playback's queue).
    std::vector<double> pushLagMs;
    std::vector<double> afterPushMs;
    int burstsSent = 0;
    int burstsPlayed = 0;
    int buffersPushed = 0;
    double buffersReceived = 0;

    Direction(const Timing& from, const Timing& to) {
        buffersPushed = int(from.pushed.size());
        buffersReceived = double(std::max<qint64>(to.received, 0)) / double(kBufferBytes);
        // A burst counts as sent once the buffer holding its first sample was pushed.
        auto bufferOf = [](int burst) {
            return int(TimingAudioDevice::burstStart(burst) / kBufferSeconds);
        };
        while (bufferOf(burstsSent) < buffersPushed)
            ++burstsSent;
        auto capturedAt = [&](int burst) {
            return from.captureStart +
                   qint64(std::llround(TimingAudioDevice::burstStart(burst) * 1e9));
        };
        std::set<int> matched;
        for (const Timing::Played& played : to.played) {
            // The latest burst of that pitch captured before it played.
            int burst = -1;
            for (int candidate = played.pitch; candidate < burstsSent;
                 candidate += TimingAudioDevice::PitchCount) {
                if (capturedAt(candidate) <= played.at)
                    burst = candidate;
            }
            if (burst < 0 || !matched.insert(burst).second)
                continue;
            const int buffer = bufferOf(burst);
            const qint64 push = from.pushed[size_t(buffer)];
            const qint64 complete =
                from.captureStart + qint64(std::llround((buffer + 1) * kBufferSeconds * 1e9));
            // How far into its buffer the burst starts.
            const qint64 into = capturedAt(burst) - complete + qint64(kBufferSeconds * 1e9);
            totalMs.push_back(double(played.at - capturedAt(burst)) / 1e6);
            pushLagMs.push_back(double(push - complete) / 1e6);
            afterPushMs.push_back(double(played.at - into - push) / 1e6);
        }
        burstsPlayed = int(matched.size());
    }
};

void printDirection(const char* name, const Direction& direction) {
    using cpuclock::percentile;
    const double median = percentile(direction.totalMs, 0.5);
    std::printf("%s\n", name);
    std::printf(
        "  capture to playback: median %7.1f ms  (goal: under 150 ms)%s\n"
        "                       95th percentile %.1f ms, max %.1f ms, min %.1f ms, %zu bursts\n",
        median, median < 150 ? "" : "  OVER THE GOAL", percentile(direction.totalMs, 0.95),
        percentile(direction.totalMs, 1.0), percentile(direction.totalMs, 0.0),
        direction.totalMs.size());
    // Whether the delay grows as the call goes on: the first third of the bursts, the last.
    const size_t third = direction.totalMs.size() / 3;
    std::printf("    first third of the call: median %.1f ms; last third: median %.1f ms\n",
                percentile({direction.totalMs.begin(), direction.totalMs.begin() + third}, 0.5),
                percentile({direction.totalMs.end() - third, direction.totalMs.end()}, 0.5));
    std::printf(
        "    = the capture buffer's %.0f ms (a sample waits for the rest of its buffer to be\n"
        "      captured, then for those before it to play) + its push after it was complete:\n"
        "      median %.1f ms + its push to its first sample playing (transport, decoding, the\n"
        "      playback's queue): median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
        kBufferSeconds * 1000, percentile(direction.pushLagMs, 0.5),
        percentile(direction.afterPushMs, 0.5), percentile(direction.afterPushMs, 0.95),
        percentile(direction.afterPushMs, 1.0));
    const double lost = direction.buffersPushed - direction.buffersReceived;
    std::printf("  lost buffers: %.2f of %d pushed  (goal: none)%s\n", std::max(0.0, lost),
                direction.buffersPushed, lost > 0.01 ? "  OVER THE GOAL" : "");
    std::printf("  bursts that never played: %d of %d\n",
                direction.burstsSent - direction.burstsPlayed, direction.burstsSent);
}

// Runs `line` on `peer`; false (and says why) unless it answered "ok".
bool run(PeerProcess& peer, const char* who, const QString& line, int timeoutMs = 30000) {
    const std::string answer = peer.run(line, timeoutMs);
    if (answer == "ok")
        return true;
    std::fprintf(stderr, "%s: %s: %s\n%s\n", who, line.toUtf8().constData(), answer.c_str(),
                 peer.log().toUtf8().constData());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    if (!QFile::exists(kPeerProgram)) {
        std::fprintf(stderr, "no %s: build the target mireval_window_peer\n", kPeerProgram);
        return 1;
    }
    LocalService service;
    const QString phoneA = QStringLiteral("13900000051");
    const QString phoneB = QStringLiteral("13900000052");
    if (!service.running() || !service.addAccount(phoneA.toStdString(), kPassword) ||
        !service.addAccount(phoneB.toStdString(), kPassword)) {
        std::fprintf(stderr, "the local service did not start\n%s", service.log().c_str());
        return 1;
    }
    // Each microphone holds the call's seconds, whole capture buffers, and then falls silent.
    const double heard = std::ceil(seconds / kBufferSeconds) * kBufferSeconds;
    const std::string homeA = mireval::test::makeTempFolder("mireval-call-bench-a");
    const std::string homeB = mireval::test::makeTempFolder("mireval-call-bench-b");
    for (const std::string& home : {homeA, homeB}) {
        if (!audio::WavFile::write(QString::fromStdString(home) + "/microphone.wav",
                                   audio::AudioFormat::call(),
                                   TimingAudioDevice::markedMicrophone(heard))) {
            std::fprintf(stderr, "cannot write the microphone in %s\n", home.c_str());
            return 1;
        }
    }
    // Both programs on one machine: each takes a call port the system picks.
    qputenv("MIREVAL_CALL_PORT", "0");
    qputenv("MIREVAL_AUDIO_TIMING", "1");
    PeerProcess a("call-bench-a");
    PeerProcess b("call-bench-b");
    for (auto [peer, home] : {std::pair{&a, homeA}, std::pair{&b, homeB}}) {
        const int from = peer->mark();
        if (!peer->start({kPeerProgram, home, service.address(), service.logPath(),
                          service.certificatePath(), peer->commandFile()}) ||
            peer->waitForLine("ready", from).isEmpty()) {
            std::fprintf(stderr, "a window did not start\n%s\n", peer->log().toUtf8().constData());
            return 1;
        }
    }
    if (!run(a, "A", "log-in " + phoneA + " " + kPassword) ||
        !run(b, "B", "log-in " + phoneB + " " + kPassword))
        return 1;

    // The reference: both windows logged in and idle, over as many seconds (at most 10),
    // once the login's work has settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const int idleSeconds = std::min(seconds, 10);
    double idleShare[2] = {cpuclock::processCpuSeconds(a.pid()),
                           cpuclock::processCpuSeconds(b.pid())};
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    idleShare[0] = 100.0 * (cpuclock::processCpuSeconds(a.pid()) - idleShare[0]) / idleSeconds;
    idleShare[1] = 100.0 * (cpuclock::processCpuSeconds(b.pid()) - idleShare[1]) / idleSeconds;

    // A dials B on the dial pad of its call tab; B answers.
    if (!run(a, "A", "tap-text MirCall") || !run(a, "A", "wait dialKey14"))
        return 1;
    for (const QChar digit : phoneB) {
        if (!run(a, "A", QString("tap dialKey%1").arg(digit == '0' ? 11 : digit.digitValue())))
            return 1;
    }
    if (!run(a, "A", "tap dialKey14") || !run(b, "B", "wait callAcceptButton") ||
        !run(b, "B", "tap callAcceptButton") ||
        !run(b, "B", QString::fromUtf8("wait-text 正在通话(") + phoneA + ")") ||
        !run(a, "A", QString::fromUtf8("wait-text 正在通话(") + phoneB + ")"))
        return 1;

    const std::string loadBefore = cpuclock::loadAverage();
    const double cpuA = cpuclock::processCpuSeconds(a.pid());
    const double cpuB = cpuclock::processCpuSeconds(b.pid());
    const auto start = std::chrono::steady_clock::now();
    // The call goes on by itself; this process only watches.
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double shareA = 100.0 * (cpuclock::processCpuSeconds(a.pid()) - cpuA) / wall;
    const double shareB = 100.0 * (cpuclock::processCpuSeconds(b.pid()) - cpuB) / wall;
    const std::string loadAfter = cpuclock::loadAverage();
    std::this_thread::sleep_for(std::chrono::milliseconds(kTailMs));

    // B hangs up; both quit, which ends their playbacks' logs.
    if (!run(b, "B", "tap callCancelButton") || !run(b, "B", "wait-gone callCancelButton") ||
        !run(a, "A", "wait-gone callCancelButton"))
        return 1;
    for (PeerProcess* peer : {&a, &b}) {
        peer->command("quit");
        peer->waitForExit(30000);
    }

    const Timing timingA = Timing::read(homeA + "/audio-timing.log");
    const Timing timingB = Timing::read(homeB + "/audio-timing.log");
    mireval::test::removeFolder(homeA);
    mireval::test::removeFolder(homeB);
    if (timingA.captureStart < 0 || timingB.captureStart < 0) {
        std::fprintf(stderr, "a window captured nothing\n");
        return 1;
    }
    const Direction aToB(timingA, timingB);
    const Direction bToA(timingB, timingA);
    std::printf(
        "%d s call between two windows (each a process of its own, offscreen) on loopback "
        "through the local service, file audio backend, 0.4 s capture buffers\n",
        seconds);
    printDirection("A to B", aToB);
    printDirection("B to A", bToA);
    std::vector<double> both = aToB.totalMs;
    both.insert(both.end(), bToA.totalMs.begin(), bToA.totalMs.end());
    const double median = cpuclock::percentile(both, 0.5);
    std::printf("both ways: capture to playback median %.1f ms  (goal: under 150 ms)%s\n", median,
                median < 150 ? "" : "  OVER THE GOAL");
    const double shares[2] = {shareA, shareB};
    for (int side = 0; side < 2; ++side) {
        std::printf(
            "CPU of window %s's process: %.2f %% of a core  (goal: under 5 %%)%s\n"
            "  the same window logged in and idle before the call, %d s: %.2f %%\n",
            side == 0 ? "A" : "B", shares[side], shares[side] < 5 ? "" : "  OVER THE GOAL",
            idleSeconds, idleShare[side]);
    }
    std::printf("load average before: %s\nload average after:  %s\n", loadBefore.c_str(),
                loadAfter.c_str());
    return 0;
}
