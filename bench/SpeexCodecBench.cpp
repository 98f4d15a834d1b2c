// Encodes and decodes a 60-second clip at every voice quality level and prints the median time
// of several runs beside Debian's speexenc and speexdec on the same input, each run of a tool
// less the time the same tool takes to start and exit when run with --version right after it.
// Checks that the audio packets holding input are those of speexenc and that the decoded WAV is
// speexdec's, byte for byte, and fails loudly when they differ.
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

double Milliseconds(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double MedianMilliseconds(const std::function<bool()>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        times.push_back(Milliseconds(work));
        if (times.back() < 0) {
            return -1;
        }
    }
    return Median(times);
}

// A tool's run with its start and exit taken off: each run is followed by the same tool started
// with --version (the same binary and libraries loaded, no work), and the difference is kept.
struct ToolTime {
    double net = -1;    // median of the differences
    double whole = -1;  // median of the runs
    double start = -1;  // median of the empty starts
};

ToolTime MedianToolMilliseconds(const std::vector<std::string>& arguments) {
    std::vector<double> wholes;
    std::vector<double> starts;
    std::vector<double> nets;
    for (int run = 0; run < kRuns; ++run) {
        const double whole = Milliseconds([&] { return cliptest::RunTool(arguments) == 0; });
        const double start = Milliseconds([&] {
            return cliptest::RunTool({arguments[0], "--version"}) == 0;
        });
        if (whole < 0 || start < 0) {
            return {};
        }
        wholes.push_back(whole);
        starts.push_back(start);
        nets.push_back(whole - start);
    }
    return {Median(nets), Median(wholes), Median(starts)};
}

void PrintRow(const char* what, int level, double ours, const ToolTime& reference) {
    std::printf("%-7s level %d  %9.1f ms  %9.1f ms  %6.2f  (tool %.1f ms, its start %.1f ms)\n",
                what, level, ours, reference.net, ours / reference.net, reference.whole,
                reference.start);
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
        "speexdec, each run less the tool's empty start\n",
        kRuns);
    std::printf("%-15s  %12s  %12s  %6s\n", "", "ours", "reference", "ratio");
    int failures = 0;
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
        const ToolTime speexenc =
            MedianToolMilliseconds({"speexenc", "--vbr", "--dtx", "--comp", "3", wav, theirs});
        const std::string decoded = folder + "decoded.wav";
        const std::string speexdecDecoded = folder + "speexdec.wav";
        int rate = 0, channels = 0, bits = 0;
        const double decode = MedianMilliseconds([&] {
            return DecodeSpeexFileToWav(ours.c_str(), decoded.c_str(), &rate, &channels, &bits,
                                        nullptr, kVoiceClipSecondsLimit) == 1;
        });
        const ToolTime speexdec = MedianToolMilliseconds({"speexdec", ours, speexdecDecoded});
        PrintRow("encode", level, encode, speexenc);
        PrintRow("decode", level, decode, speexdec);
        failures += encode < 0 || speexenc.net < 0 || decode < 0 || speexdec.net < 0;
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
