// Encodes and decodes a 60-second clip at every voice quality level and prints the median time
// of several runs beside Debian's speexenc and speexdec on the same input.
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

void PrintRow(const char* what, int level, double ours, double reference) {
    std::printf("%-7s level %d  %9.1f ms  %9.1f ms  %6.2f\n", what, level, ours, reference,
                ours / reference);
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
        "speexdec\n",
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
        const double speexenc = MedianMilliseconds([&] {
            return cliptest::RunTool({"speexenc", "--vbr", "--dtx", "--comp", "3", wav, theirs}) ==
                   0;
        });
        const std::string decoded = folder + "decoded.wav";
        int rate = 0, channels = 0, bits = 0;
        const double decode = MedianMilliseconds([&] {
            return DecodeSpeexFileToWav(ours.c_str(), decoded.c_str(), &rate, &channels, &bits,
                                        nullptr, kVoiceClipSecondsLimit) == 1;
        });
        const double speexdec = MedianMilliseconds([&] {
            return cliptest::RunTool({"speexdec", ours, decoded}) == 0;
        });
        PrintRow("encode", level, encode, speexenc);
        PrintRow("decode", level, decode, speexdec);
        failures += encode < 0 || speexenc < 0 || decode < 0 || speexdec < 0;
    }
    return failures == 0 ? 0 : 1;
}
