/*
 * Checks that MakeVoiceClipName creates each clip file as it names it, adding a numbered suffix so
 * that repeated or concurrent requests for one number get distinct paths.
 */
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
    // The first file now exists, so the second name takes the _1 suffix.
    EXPECT_EQ(second, folder + "5f5e100_1.ogg");
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
}

TEST(VoiceFileNames, ConcurrentReservationsNeverCollide) {
    const std::string folder = TestFolder();
    // Sized up front so the references the threads hold never move.
    std::vector<std::string> names(8);
    std::vector<std::thread> threads;
    for (std::string& name : names) {
        threads.emplace_back([&folder, &name] { MakeVoiceClipName(folder.c_str(), 77, &name); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Any duplicate would shrink the set below eight.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}
