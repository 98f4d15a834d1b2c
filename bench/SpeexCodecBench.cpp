// Encodes and decodes a 60-second clip at every voice quality level and prints the median time
// of several runs beside Debian's speexenc and speexdec on the same input, less the median time
// the same tool takes to start and exit (run with --version). Checks that the audio packets
// holding input are those of speexenc and that the decoded WAV is speexdec's, byte for byte, and
// fails loudly when they differ.
#include "core/files/EncodeSpeexFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceQualityTable.h"
#include "tests/core/files/ClipTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr double kSeconds = 60.0;

double MedianMilliseconds(const std::function<bool()>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            return -1;
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PrintRow(const char* what, int level, double ours, double reference, double start) {
    std::printf("%-7s level %d  %9.1f ms  %9.1f ms  %6.2f  (tool %.1f ms, its start %.1f ms)\n",
                what, level, ours, reference - start, ours / (reference - start), reference, start);
}

// The audio packets of a clip (its header and comment left out).
std::vector<cliptest::OggPacketInfo> AudioPackets(const std::string& clip) {
    std::vector<cliptest::OggPacketInfo> packets = cliptest::OggPackets(cliptest::ReadFile(clip));
    packets.erase(packets.begin(), packets.begin() + std::min<size_t>(2, packets.size()));
    return packets;
}

// Whether every packet that holds input is speexenc's (frames past the end differ: speexenc
// repeats old audio there where ours are silent).
bool SameAudioPackets(const std::string& ours, const std::string& theirs, int rate,
                      int sampleFrames) {
    const std::vector<cliptest::OggPacketInfo> a = AudioPackets(ours);
    const std::vector<cliptest::OggPacketInfo> b = AudioPackets(theirs);
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    const int frameSize = rate > 25000 ? 640 : rate > 12500 ? 320 : 160;
    for (size_t i = 0; i < a.size() && static_cast<int>(i) * frameSize < sampleFrames; ++i) {
        if (a[i].data != b[i].data) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main() {
    char folderTemplate[] = "/tmp/mireval-bench-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        return 1;
    }
    setenv("MIREVAL_HOME", folderTemplate, 1);
    const std::string folder = std::string(folderTemplate) + "/";
    std::printf(
        "60 s clip, median of %d runs; reference = speexenc --vbr --dtx --comp 3 / "
        "speexdec, less the tool's start\n",
        kRuns);
    // The tools' start and exit, loading the same binary and libraries, with no work.
    const double speexencStart = MedianMilliseconds([] {
        return cliptest::RunTool({"speexenc", "--version"}) == 0;
    });
    const double speexdecStart = MedianMilliseconds([] {
        return cliptest::RunTool({"speexdec", "--version"}) == 0;
    });
    std::printf("%-15s  %12s  %12s  %6s\n", "", "ours", "reference", "ratio");
    int failures = speexencStart < 0 || speexdecStart < 0;
    for (int level = 0; level < 4; ++level) {
        const VoiceQuality& quality = VoiceQualityForLevel(level);
        const std::string wav = folder + "input.wav";
        const std::string ours = folder + "ours.ogg";
        const std::string theirs = folder + "theirs.spx";
        cliptest::WriteFile(wav, cliptest::WavBytes(cliptest::SpeechLikeSamples(
                                                        quality.rate, quality.channels, kSeconds),
                                                    quality.rate, quality.channels));
        const double encode = MedianMilliseconds(
            [&] { return EncodeSpeexFile(wav.c_str(), ours.c_str(), nullptr) != 0; });
        const double speexenc = MedianMilliseconds([&] {
            return cliptest::RunTool({"speexenc", "--vbr", "--dtx", "--comp", "3", wav, theirs}) ==
                   0;
        });
        const std::string decoded = folder + "decoded.wav";
        const std::string speexdecDecoded = folder + "speexdec.wav";
        int rate = 0, channels = 0, bits = 0;
        const double decode = MedianMilliseconds([&] {
            return DecodeSpeexFileToWav(ours.c_str(), decoded.c_str(), &rate, &channels, &bits,
                                        nullptr, kVoiceClipSecondsLimit) == 1;
        });
        const double speexdec = MedianMilliseconds([&] {
            return cliptest::RunTool({"speexdec", ours, speexdecDecoded}) == 0;
        });
        PrintRow("encode", level, encode, speexenc, speexencStart);
        PrintRow("decode", level, decode, speexdec, speexdecStart);
        failures += encode < 0 || speexenc < 0 || decode < 0 || speexdec < 0;
        const int sampleFrames = static_cast<int>(quality.rate * kSeconds);
        if (!SameAudioPackets(ours, theirs, quality.rate, sampleFrames)) {
            std::fprintf(stderr, "FAILED: level %d: our audio packets differ from speexenc's\n",
                         level);
            ++failures;
        }
        if (cliptest::ReadFile(decoded) != cliptest::ReadFile(speexdecDecoded)) {
            std::fprintf(stderr, "FAILED: level %d: our decoded WAV differs from speexdec's\n",
                         level);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
