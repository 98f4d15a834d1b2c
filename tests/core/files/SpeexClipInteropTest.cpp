// Voice clips against Debian's speexenc and speexdec, at every voice quality level.
#include "ClipTestSupport.h"
#include "core/files/EncodeSpeexFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceQualityTable.h"

#include <gtest/gtest.h>
#include <speex/speex_header.h>

#include <memory>
#include <string>

using namespace cliptest;

namespace {

// 2.5 s is not a whole number of seconds. The encoder reports 3 (rounded up) and the decoder
// reports 2 (whole seconds).
constexpr double kSeconds = 2.5;

// A quality level, the Speex mode its header must carry, and a name used as the test suffix.
struct LevelCase {
    int level;
    int mode;
    const char* name;
};

// SetUp writes input.wav in the level's format and keeps the samples, so tests can compare lengths
// against the input. A test may replace samples and rewrite wavPath before it encodes.
class SpeexClipInterop : public testing::TestWithParam<LevelCase> {
  protected:
    void SetUp() override {
        quality = VoiceQualityForLevel(GetParam().level);
        samples = SpeechLikeSamples(quality.rate, quality.channels, kSeconds);
        wavPath = PathInTestFolder("input.wav");
        WriteFile(wavPath, WavBytes(samples, quality.rate, quality.channels));
    }

    // Frames are samples per channel. For example, 2.5 s at 48000 Hz stereo gives 240000 samples
    // and 120000 frames.
    int SampleFrames() const { return static_cast<int>(samples.size()) / quality.channels; }

    std::string EncodeOurs() {
        const std::string clip = PathInTestFolder("ours.ogg");
        int duration = -1;
        // EncodeSpeexFile reports success as nonzero.
        EXPECT_NE(EncodeSpeexFile(wavPath.c_str(), clip.c_str(), &duration), 0);
        EXPECT_EQ(duration, 3);  // 2.5 s rounded up
        return clip;
    }

    std::string EncodeWithSpeexenc() {
        const std::string clip = PathInTestFolder("speexenc.spx");
        // These speexenc settings (VBR, DTX, complexity 3) are the ones whose audio packets
        // AudioPacketsAreBitIdenticalToSpeexenc expects to match ours byte for byte.
        EXPECT_EQ(RunTool({"speexenc", "--vbr", "--dtx", "--comp", "3", wavPath, clip}), 0);
        return clip;
    }

    VoiceQuality quality{};
    std::vector<int16_t> samples;
    std::string wavPath;
};

// Drops the first two packets, the header and the comment. min keeps the erase inside the vector
// when a clip has fewer than two packets.
std::vector<OggPacketInfo> AudioPackets(const std::string& clip) {
    std::vector<OggPacketInfo> packets = OggPackets(ReadFile(clip));
    packets.erase(packets.begin(), packets.begin() + std::min<size_t>(2, packets.size()));
    return packets;
}

}  // namespace

TEST_P(SpeexClipInterop, ClipLayoutHasHeaderEmptyCommentAndOneFramePerPacket) {
    const std::vector<OggPacketInfo> packets = OggPackets(ReadFile(EncodeOurs()));
    ASSERT_GT(packets.size(), 3u);

    const OggPacketInfo& first = packets[0];
    ASSERT_EQ(first.data.size(), 80u);
    // The deleter frees the parsed header on every return, including the ASSERT exits below.
    std::unique_ptr<SpeexHeader, void (*)(SpeexHeader*)> header(
        speex_packet_to_header(
            reinterpret_cast<char*>(const_cast<unsigned char*>(first.data.data())), 80),
        [](SpeexHeader* h) { speex_header_free(h); });
    ASSERT_TRUE(header);
    EXPECT_EQ(header->rate, quality.rate);
    EXPECT_EQ(header->mode, GetParam().mode);
    EXPECT_EQ(header->nb_channels, quality.channels);
    EXPECT_EQ(header->vbr, 1);
    EXPECT_EQ(header->frames_per_packet, 1);

    // The header, the empty comment and the first audio packet each sit on a page of their own.
    EXPECT_EQ(first.page, 0);
    EXPECT_TRUE(packets[1].data.empty());
    EXPECT_EQ(packets[1].page, 1);
    EXPECT_EQ(packets[2].page, 2);
    EXPECT_EQ(packets[3].page, 3);

    const int frameSize = header->frame_size;
    int64_t expectedNumber = 2;
    // Audio packets are numbered on from 2 without gaps, and only the last one ends the stream.
    for (size_t i = 2; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].packetNumber, expectedNumber++);
        EXPECT_EQ(packets[i].endOfStream, i + 1 == packets.size());
    }
    // A page's granule is the end of its last frame less the codec delay, capped at the input.
    for (size_t i = 2; i + 1 < packets.size(); ++i) {
        // Packets that do not carry their page's granule read as -1. Packet i (i ≥ 2) ends audio
        // frame i - 1, at sample (i - 1) × frameSize, and the delay must lie strictly between 0
        // and one frame. With frameSize 160, packet 2's granule falls between 1 and 159.
        if (packets[i].granule != -1) {
            const int lookahead = static_cast<int>((i - 1) * frameSize - packets[i].granule);
            EXPECT_GT(lookahead, 0);
            EXPECT_LT(lookahead, frameSize);
        }
    }
    // The last granule equals the input's frame count exactly, which is what lets decoders cut off
    // the padding.
    EXPECT_EQ(packets.back().granule, SampleFrames());
    // The count is ceil(frames / frameSize) + 1; the extra frame flushes the codec delay. At 8000
    // Hz, 2.5 s is 20000 frames, which gives 125 + 1 = 126 audio packets.
    EXPECT_EQ(static_cast<int>(packets.size()) - 2,
              (SampleFrames() + frameSize - 1 + frameSize) / frameSize);
}

TEST_P(SpeexClipInterop, SpeexdecDecodesOurClipToTheInputLength) {
    const std::string clip = EncodeOurs();
    const std::string decoded = PathInTestFolder("speexdec.wav");
    ASSERT_EQ(RunTool({"speexdec", clip, decoded}), 0);
    // 16-bit output, so the decoded data is 2 bytes per input sample.
    EXPECT_EQ(WavDataBytes(ReadFile(decoded)), static_cast<int>(samples.size()) * 2);
}

// speexenc leaves its frame buffer as it was once the input has ended, so its frames past
// the end repeat old audio where ours are silent; decoders cut those samples off by the granule
// position. Every frame that holds input is identical. (Pages differ: our first audio packet
// has a page of its own.)
TEST_P(SpeexClipInterop, SpeexdecDecodesAShortClipToTheInputLength) {
    samples = SpeechLikeSamples(quality.rate, quality.channels, 0.4);
    WriteFile(wavPath, WavBytes(samples, quality.rate, quality.channels));
    const std::string clip = PathInTestFolder("short.ogg");
    ASSERT_NE(EncodeSpeexFile(wavPath.c_str(), clip.c_str(), nullptr), 0);
    const std::string decoded = PathInTestFolder("short.wav");
    ASSERT_EQ(RunTool({"speexdec", clip, decoded}), 0);
    EXPECT_EQ(WavDataBytes(ReadFile(decoded)), static_cast<int>(samples.size()) * 2);
}

TEST_P(SpeexClipInterop, AudioPacketsAreBitIdenticalToSpeexenc) {
    const std::vector<OggPacketInfo> ours = AudioPackets(EncodeOurs());
    const std::vector<OggPacketInfo> reference = AudioPackets(EncodeWithSpeexenc());
    ASSERT_EQ(ours.size(), reference.size());
    // Frame sizes follow the same rate bounds as the modes: 160 up to 12500 Hz, 320 up to 25000
    // Hz, and 640 above that.
    const int frameSize = quality.rate > 25000 ? 640 : quality.rate > 12500 ? 320 : 160;
    size_t compared = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Only packets whose frame starts inside the input are compared. The check at the end
        // allows one uncompared packet: at 8000 Hz, 125 of 126.
        if (static_cast<int>(i) * frameSize < SampleFrames()) {
            ASSERT_EQ(ours[i].data, reference[i].data) << "packet " << i;
            ++compared;
        }
    }
    EXPECT_GE(compared + 1, ours.size());
}

TEST_P(SpeexClipInterop, OurDecoderMatchesSpeexdecOnSpeexencClips) {
    const std::string clip = EncodeWithSpeexenc();
    const std::string reference = PathInTestFolder("reference.wav");
    ASSERT_EQ(RunTool({"speexdec", clip, reference}), 0);

    const std::string ours = PathInTestFolder("ours.wav");
    int rate = 0, channels = 0, bits = 0, duration = 0;
    // Our decoder reads the speexenc clip; 1 is success. Its whole WAV, header included, must
    // equal speexdec's output.
    ASSERT_EQ(DecodeSpeexFileToWav(clip.c_str(), ours.c_str(), &rate, &channels, &bits, &duration,
                                   kVoiceClipSecondsLimit),
              1);
    EXPECT_EQ(rate, quality.rate);
    EXPECT_EQ(channels, quality.channels);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(duration, 2);  // whole seconds of 2.5 s

    const std::vector<unsigned char> ourWav = ReadFile(ours);
    EXPECT_EQ(WavDataBytes(ourWav), static_cast<int>(samples.size()) * 2);
    EXPECT_EQ(ourWav, ReadFile(reference));
}

// Levels 2 and 3 both use ultra-wideband mode 2, at 32000 Hz and 48000 Hz. The lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Levels, SpeexClipInterop,
    testing::Values(LevelCase{0, 0, "Narrowband8k"}, LevelCase{1, 1, "Wideband16k"},
                    LevelCase{2, 2, "UltraWideband32k"}, LevelCase{3, 2, "UltraWideband48k"}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// A short speexenc clip has its first audio packet on its last page; it must decode to the
// input's length and line up with the same audio from a clip of ours.
TEST_P(SpeexClipInterop, ShortSpeexencClipKeepsItsLengthAndAlignment) {
    // 0.4 s of input; DecodeSpeexBuffer returns the number of bytes it wrote into the 1 MiB
    // buffers.
    samples = SpeechLikeSamples(quality.rate, quality.channels, 0.4);
    WriteFile(wavPath, WavBytes(samples, quality.rate, quality.channels));
    const std::string theirs = EncodeWithSpeexenc();
    const std::string ours = PathInTestFolder("ours-short.ogg");
    ASSERT_NE(EncodeSpeexFile(wavPath.c_str(), ours.c_str(), nullptr), 0);
    std::vector<unsigned char> fromTheirs(1 << 20), fromOurs(1 << 20);
    int rate = 0, channels = 0, bits = 0;
    const std::vector<unsigned char> theirClip = ReadFile(theirs), ourClip = ReadFile(ours);
    const int theirLength = DecodeSpeexBuffer(theirClip.data(), static_cast<int>(theirClip.size()),
                                              fromTheirs.data(), 1 << 20, &rate, &channels, &bits);
    const int ourLength = DecodeSpeexBuffer(ourClip.data(), static_cast<int>(ourClip.size()),
                                            fromOurs.data(), 1 << 20, &rate, &channels, &bits);
    ASSERT_EQ(theirLength, static_cast<int>(samples.size()) * 2);
    ASSERT_EQ(ourLength, theirLength);
    // The last frame differs (see above); everything before it is the same.
    const int frameBytes = 640 * 2 * quality.channels;
    fromTheirs.resize(static_cast<size_t>(theirLength - frameBytes));
    fromOurs.resize(static_cast<size_t>(ourLength - frameBytes));
    EXPECT_EQ(fromOurs, fromTheirs);
}
