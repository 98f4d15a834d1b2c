// The client's voice clip operation over the real codec.
#include "ClipTestSupport.h"
#include "core/CXmppClient.h"

#include <gtest/gtest.h>
#include <speex/speex_header.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace cliptest;

namespace {

// The rate and channel count read from a clip's Speex header. {0, 0} stands for a clip without a
// full-size header packet.
struct ClipFormat {
    int rate;
    int channels;
};

// Takes the first Ogg packet as the 80-byte Speex header. A missing or shorter first packet gives
// {0, 0}, so the format checks fail instead of reading past the packet.
ClipFormat FormatOf(const std::string& clip) {
    const std::vector<OggPacketInfo> packets = OggPackets(ReadFile(clip));
    if (packets.empty() || packets[0].data.size() < 80) {
        return {0, 0};
    }
    // The copy gives speex_packet_to_header the non-const char buffer it takes.
    std::vector<unsigned char> header = packets[0].data;
    SpeexHeader* parsed = speex_packet_to_header(reinterpret_cast<char*>(header.data()), 80);
    const ClipFormat format{parsed->rate, parsed->nb_channels};
    speex_header_free(parsed);
    return format;
}

// Writes 1.5 s of speech-like audio as a 16-bit WAV in the test folder. The first test reuses one
// name for every case.
std::string Recording(const std::string& name, int rate, int channels) {
    const std::string path = PathInTestFolder(name);
    WriteFile(path, WavBytes(SpeechLikeSamples(rate, channels, 1.5), rate, channels));
    return path;
}

}  // namespace

// A recording made before the quality level changed, or at any other rate the codec takes, is
// sent as it was recorded, and speexdec decodes it back to its length.
TEST(EncodeVoice, RecordingsAreEncodedAtTheirOwnFormatWhateverTheLevel) {
    CXmppClient client;
    ASSERT_EQ(client.SetFileFolder(TestFolder().c_str()), 0);
    // Levels here include 0, 7 and -1, and none has to match the WAV's format. Each clip must
    // still carry the WAV's own rate and channels, so the format comes from the recording, not
    // from the level.
    const struct {
        int level;
        int rate;
        int channels;
    } cases[] = {{1, 8000, 1},  {0, 48000, 2}, {7, 48000, 2}, {-1, 8000, 1},
                 {2, 16000, 1}, {3, 32000, 1}, {1, 16000, 2}};
    for (const auto& c : cases) {
        client.SetVoiceQuality(c.level);
        const std::string wav = Recording("recording.wav", c.rate, c.channels);
        char out[512] = {};
        int duration = 0;
        ASSERT_EQ(client.EncodeVoice(wav.c_str(), out, sizeof(out), &duration), 0) << c.rate;
        // 1.5 s is reported as 2 whole seconds.
        EXPECT_EQ(duration, 2);
        // rfind(prefix, 0) == 0 holds only when the returned path begins with the folder set
        // through SetFileFolder.
        EXPECT_EQ(std::string(out).rfind(TestFolder(), 0), 0u);
        const ClipFormat format = FormatOf(out);
        EXPECT_EQ(format.rate, c.rate) << c.level;
        EXPECT_EQ(format.channels, c.channels) << c.level;
        const std::string decoded = PathInTestFolder("speexdec.wav");
        ASSERT_EQ(RunTool({"speexdec", out, decoded}), 0) << c.rate;
        // The decoded length must equal the input's. At 8000 Hz mono that is 1.5 × 8000 × 2 =
        // 24000 data bytes.
        EXPECT_EQ(WavDataBytes(ReadFile(decoded)), WavDataBytes(ReadFile(wav))) << c.rate;
    }
}

// Both encodes of one WAV run right after each other, within the same second, and must return
// different paths. The second clip therefore does not replace the first, and both still read as
// 8000 Hz.
TEST(EncodeVoice, TwoClipsInOneSecondKeepBothFiles) {
    CXmppClient client;
    ASSERT_EQ(client.SetFileFolder(TestFolder().c_str()), 0);
    client.SetVoiceQuality(0);
    const std::string wav = Recording("clip.wav", 8000, 1);
    char first[512] = {}, second[512] = {};
    int duration = 0;
    ASSERT_EQ(client.EncodeVoice(wav.c_str(), first, sizeof(first), &duration), 0);
    ASSERT_EQ(client.EncodeVoice(wav.c_str(), second, sizeof(second), &duration), 0);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(FormatOf(first).rate, 8000);
    EXPECT_EQ(FormatOf(second).rate, 8000);
}

TEST(EncodeVoice, FailedEncodingLeavesNoClip) {
    CXmppClient client;
    const std::string folder = PathInTestFolder("media/");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(client.SetFileFolder(folder.c_str()), 0);
    const std::string unsupported = Recording("96k.wav", 96000, 1);
    char out[512] = {};
    int duration = 0;
    // 96000 Hz is outside the codec's rates, and missing.wav does not exist; both return 10 and
    // leave out empty.
    EXPECT_EQ(client.EncodeVoice(unsupported.c_str(), out, sizeof(out), &duration), 10);
    EXPECT_EQ(
        client.EncodeVoice(PathInTestFolder("missing.wav").c_str(), out, sizeof(out), &duration),
        10);
    EXPECT_EQ(std::string(out), "");
    // rmdir fails on a folder that is not empty, so success proves that neither failed encode left
    // a file.
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "the media folder is left empty";
}

TEST(EncodeVoice, APathThatWouldFillTheBufferIsRefusedAndLeavesNoClip) {
    CXmppClient client;
    const std::string folder = PathInTestFolder("tight/");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(client.SetFileFolder(folder.c_str()), 0);
    client.SetVoiceQuality(0);
    const std::string wav = Recording("tight.wav", 8000, 1);
    int duration = 0;
    char roomy[512] = {};
    // A first encode with a roomy buffer gives the clip path's length. Removing that clip empties
    // the folder again.
    ASSERT_EQ(client.EncodeVoice(wav.c_str(), roomy, sizeof(roomy), &duration), 0);
    const std::string clip = roomy;
    ASSERT_EQ(std::remove(clip.c_str()), 0);

    // Room for the path but not for its terminator.
    std::string tight(clip.size(), 'x');
    // A buffer exactly as long as the path has no room for the terminator. The call returns 3,
    // leaves an empty string, and the rmdir below shows that no clip stays on disk.
    EXPECT_EQ(
        client.EncodeVoice(wav.c_str(), tight.data(), static_cast<int>(tight.size()), &duration),
        3);
    EXPECT_EQ(tight[0], '\0');
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "no clip is left behind";
}
