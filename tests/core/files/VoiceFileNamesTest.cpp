#include "ClipTestSupport.h"
#include "core/files/EncodeSpeexFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceFileNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace cliptest;

TEST(VoiceFileNames, ClipsOfTheSameSecondGetDistinctNames) {
    const std::string folder = TestFolder();
    std::string first, second;
    ASSERT_TRUE(MakeVoiceClipName(folder.c_str(), 0x5f5e100, &first));
    ASSERT_TRUE(MakeVoiceClipName(folder.c_str(), 0x5f5e100, &second));
    EXPECT_EQ(first, folder + "5f5e100.ogg");
    EXPECT_EQ(second, folder + "5f5e100_1.ogg");
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
}

TEST(VoiceFileNames, ConcurrentReservationsNeverCollide) {
    const std::string folder = TestFolder();
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (std::string& name : names) {
        threads.emplace_back([&folder, &name] { MakeVoiceClipName(folder.c_str(), 77, &name); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(VoiceFileNames, DownloadedClipBecomesWav) {
    const std::string folder = TestFolder();
    const std::string wav = PathInTestFolder("in.wav");
    WriteFile(wav, WavBytes(SpeechLikeSamples(8000, 1, 1.2), 8000, 1));
    const std::string clip = PathInTestFolder("in.ogg");
    ASSERT_NE(EncodeSpeexFile(wav.c_str(), clip.c_str(), nullptr), 0);

    uint16_t counter = 0xFFFF;
    std::string out;
    int rate = 0, channels = 0, bits = 0, duration = 0;
    ASSERT_EQ(makeVoiceWavName(folder.c_str(), &counter, clip.c_str(), &out, &rate, &channels,
                               &bits, &duration, kVoiceClipSecondsLimit),
              0);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(out.substr(out.size() - 6), "_0.wav");
    EXPECT_EQ(WavDataBytes(ReadFile(out)), 8000 * 2 * 12 / 10);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(duration, 1);
}

TEST(VoiceFileNames, WavNameResults) {
    const std::string folder = TestFolder();
    const std::string junk = PathInTestFolder("junk.ogg");
    WriteFile(junk, std::vector<unsigned char>(300, 'j'));
    uint16_t counter = 0;
    std::string out;
    int rate = 0, channels = 0, bits = 0, duration = 0;
    EXPECT_EQ(makeVoiceWavName(folder.c_str(), &counter, nullptr, &out, &rate, &channels, &bits,
                               &duration, kVoiceClipSecondsLimit),
              2);
    EXPECT_EQ(makeVoiceWavName("", &counter, junk.c_str(), &out, &rate, &channels, &bits, &duration,
                               kVoiceClipSecondsLimit),
              4);
    EXPECT_EQ(makeVoiceWavName(folder.c_str(), &counter, junk.c_str(), &out, &rate, &channels,
                               &bits, &duration, kVoiceClipSecondsLimit),
              11);
    EXPECT_TRUE(out.empty());

    // A clip longer than the limit setting is refused like a broken one.
    const std::string wav = PathInTestFolder("two-seconds.wav");
    WriteFile(wav, WavBytes(SpeechLikeSamples(8000, 1, 2.0), 8000, 1));
    const std::string clip = PathInTestFolder("two-seconds.ogg");
    ASSERT_NE(EncodeSpeexFile(wav.c_str(), clip.c_str(), nullptr), 0);
    ASSERT_EQ(std::remove(wav.c_str()), 0);
    EXPECT_EQ(makeVoiceWavName(folder.c_str(), &counter, clip.c_str(), &out, &rate, &channels,
                               &bits, &duration, 1),
              11);
    EXPECT_TRUE(out.empty());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    }
}
