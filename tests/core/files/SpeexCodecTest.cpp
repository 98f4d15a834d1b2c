/*
 * Exercises the Speex codec functions one at a time: buffer encoding and decoding, encoding a WAV
 * file into a clip, decoding a clip to a WAV file, reading a clip's format and length without
 * decoding it, and the voice quality table. Helpers make PCM bytes, WAV files and clips in the
 * test's own folder. Tests pass these to EncodeSpeexBuffer, EncodeSpeexFile or EncodeSpeexStream,
 * then read the results back with OggPackets, DecodeSpeexBuffer, DecodeSpeexFileToWav and
 * ReadSpeexClipInfo. Most failure cases check two things: the call returns 0, and no output file
 * is left behind.
 */
#include "ClipTestSupport.h"
#include "core/files/EncodeSpeexFile.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceQualityTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace cliptest;

namespace {

// 0.4 s of 8000 Hz mono at 2 bytes a sample is 0.4 × 8000 × 2 = 6400 bytes, which is what
// EncodeCallBuffer feeds in and what a round trip must give back.
constexpr int kCallBufferBytes = 6400;  // 0.4 s at 8000 Hz mono
// The output capacity used for every buffer call. It is far above what a 0.4 s clip or its decoded
// PCM needs, so only the tests that mean to limit the output ever hit a limit.
constexpr int kPayloadCapacity = 65536;

// Lays the samples out as 16-bit little-endian bytes, low byte first, which is the PCM form the
// buffer encoder is given with a bit depth of 16.
std::vector<unsigned char> PcmBytes(const std::vector<int16_t>& samples) {
    std::vector<unsigned char> bytes;
    for (int16_t sample : samples) {
        bytes.push_back(static_cast<unsigned char>(sample & 0xFF));
        bytes.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
    }
    return bytes;
}

// Encodes 0.4 s of speech-like PCM into a call buffer. A zero or negative result is clamped by
// max, so a failed encode returns an empty vector, which callers assert against.
std::vector<unsigned char> EncodeCallBuffer(int rate = 8000, int channels = 1) {
    const std::vector<unsigned char> pcm = PcmBytes(SpeechLikeSamples(rate, channels, 0.4));
    std::vector<unsigned char> clip(kPayloadCapacity);
    const int length = EncodeSpeexBuffer(clip.data(), kPayloadCapacity, pcm.data(),
                                         static_cast<int>(pcm.size()), rate, channels, 16);
    clip.resize(static_cast<size_t>(std::max(0, length)));
    return clip;
}

// A clip of the level's format, written to the test folder.
std::string MakeClip(const std::string& name, int level = 0, double seconds = 1.0) {
    // Takes the rate and channel count from the level's table entry, so the WAV, and therefore the
    // clip, has that level's format.
    const VoiceQuality& quality = VoiceQualityForLevel(level);
    const std::string wav = PathInTestFolder(name + ".wav");
    WriteFile(wav, WavBytes(SpeechLikeSamples(quality.rate, quality.channels, seconds),
                            quality.rate, quality.channels));
    const std::string clip = PathInTestFolder(name + ".ogg");
    EXPECT_NE(EncodeSpeexFile(wav.c_str(), clip.c_str(), nullptr), 0);
    return clip;
}

// A clip of silence at 8000 Hz mono, which takes a few bytes a second.
std::string SilentClip(const std::string& name, int seconds) {
    // Zeroed PCM, seconds × 8000 × 2 bytes. For 11 minutes that is 660 × 16000 = 10,560,000 bytes,
    // held in memory and streamed straight to the file sink, so no WAV of that size is written.
    std::vector<unsigned char> pcm(static_cast<size_t>(seconds) * 8000 * 2);
    const std::string clip = PathInTestFolder(name);
    FILE* file = std::fopen(clip.c_str(), "wb");
    CodecStream source = CodecStream::FromMemory(pcm.data(), static_cast<int>(pcm.size()));
    CodecStream sink = CodecStream::ToFile(file);
    // EncodeSpeexStream reports success with a positive result; the file is closed only after
    // encoding returns.
    EXPECT_GT(EncodeSpeexStream(source, sink, 8000, 1, nullptr), 0);
    std::fclose(file);
    return clip;
}

// Reads the mode field of the Speex header (bytes 40–41 of the first packet, low byte first).
// Returns -1 when there is no first packet of at least 44 bytes, so a broken clip never matches an
// expected mode.
int HeaderMode(const std::vector<unsigned char>& clip) {
    const std::vector<OggPacketInfo> packets = OggPackets(clip);
    if (packets.empty() || packets[0].data.size() < 44) {
        return -1;
    }
    const unsigned char* mode = packets[0].data.data() + 40;
    return mode[0] | mode[1] << 8;
}

}  // namespace

// Rates pick the mode at fixed bounds. Up to 12500 Hz gives narrowband 0, up to 25000 Hz gives
// wideband 1, and up to 48000 Hz gives ultra-wideband 2. 6000 and 48001 fall outside, so encoding
// must return 0 and leave the 0xAA fill in the first byte untouched.
TEST(SpeexCodec, ModeFollowsTheSampleRate) {
    const struct {
        int rate;
        int mode;  // -1: encoding fails
    } cases[] = {{6000, -1}, {6001, 0},  {12500, 0}, {12501, 1},
                 {25000, 1}, {25001, 2}, {48000, 2}, {48001, -1}};
    const std::vector<unsigned char> pcm(3200, 0);
    for (const auto& c : cases) {
        std::vector<unsigned char> clip(kPayloadCapacity, 0xAA);
        const int length = EncodeSpeexBuffer(clip.data(), kPayloadCapacity, pcm.data(),
                                             static_cast<int>(pcm.size()), c.rate, 1, 16);
        if (c.mode < 0) {
            EXPECT_EQ(length, 0) << c.rate;
            EXPECT_EQ(clip[0], 0xAA) << "nothing written at " << c.rate;
        } else {
            ASSERT_GT(length, 0) << c.rate;
            clip.resize(static_cast<size_t>(length));
            EXPECT_EQ(HeaderMode(clip), c.mode) << c.rate;
        }
    }
}

// Levels outside the table clamp to its ends: 9 takes the top entry (48000 Hz stereo) and -1 the
// bottom one (8000 Hz mono).
TEST(SpeexCodec, LevelsAreClampedToTheTable) {
    EXPECT_EQ(VoiceQualityForLevel(9).rate, 48000);
    EXPECT_EQ(VoiceQualityForLevel(9).channels, 2);
    EXPECT_EQ(VoiceQualityForLevel(-1).rate, 8000);
    EXPECT_EQ(VoiceQualityForLevel(-1).channels, 1);
}

// The decoder must return exactly the 6400 input bytes, not a whole number of frames, and report
// the format the buffer was encoded with.
TEST(SpeexCodec, CallBufferRoundTripKeepsItsLength) {
    const std::vector<unsigned char> clip = EncodeCallBuffer();
    ASSERT_FALSE(clip.empty());
    std::vector<unsigned char> pcm(kPayloadCapacity);
    int rate = 0, channels = 0, bits = 0;
    EXPECT_EQ(DecodeSpeexBuffer(clip.data(), static_cast<int>(clip.size()), pcm.data(),
                                kPayloadCapacity, &rate, &channels, &bits),
              kCallBufferBytes);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
}

// A call decodes a buffer every 0.4 s: the format line is printed only when asked for, while
// the reason a clip fails is always printed.
TEST(SpeexCodec, FormatLineOnlyWhenAskedFailuresAlways) {
    const std::vector<unsigned char> clip = EncodeCallBuffer();
    ASSERT_FALSE(clip.empty());
    const std::vector<unsigned char> garbage(2000, 0x5A);
    // Unset, empty and "0" keep the format line off; "1" and "yes" turn it on. The failure message
    // is expected in every case.
    const struct {
        const char* setting;  // null: unset
        bool formatLine;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        const std::string name =
            c.setting == nullptr ? "unset" : std::string("'") + c.setting + "'";
        if (c.setting == nullptr) {
            unsetenv("MIREVAL_CODEC_VERBOSE");
        } else {
            setenv("MIREVAL_CODEC_VERBOSE", c.setting, 1);
        }
        std::vector<unsigned char> pcm(kPayloadCapacity);
        int rate = 0, channels = 0, bits = 0;
        // Capturing around each call on its own ties each stderr text to one decode: the good
        // clip's format line and the garbage's failure message.
        testing::internal::CaptureStderr();
        const int good = DecodeSpeexBuffer(clip.data(), static_cast<int>(clip.size()), pcm.data(),
                                           kPayloadCapacity, &rate, &channels, &bits);
        const std::string goodOutput = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        const int bad = DecodeSpeexBuffer(garbage.data(), static_cast<int>(garbage.size()),
                                          pcm.data(), kPayloadCapacity, &rate, &channels, &bits);
        const std::string badOutput = testing::internal::GetCapturedStderr();
        EXPECT_EQ(good, kCallBufferBytes) << name;
        EXPECT_EQ(goodOutput,
                  c.formatLine ? "Decoding 8000 Hz audio using narrowband mode (mono, VBR)\n" : "")
            << name;
        EXPECT_EQ(bad, 0) << name;
        EXPECT_EQ(badOutput, "This doesn't look like a Speex file\n") << name;
    }
    // Clears the variable after the loop so that later tests decode with the format line off.
    unsetenv("MIREVAL_CODEC_VERBOSE");
}

// Each encode call breaks one argument: a null output, zero capacity, null input, zero input
// length, zero rate, zero bits or three channels. Each decode call feeds 4 bytes of input, gives
// no output room, or passes a null rate pointer. Every one of them must return 0.
TEST(SpeexCodec, BufferArgumentsAreChecked) {
    std::vector<unsigned char> out(kPayloadCapacity);
    const std::vector<unsigned char> pcm(3200, 0);
    const int n = static_cast<int>(pcm.size());
    EXPECT_EQ(EncodeSpeexBuffer(nullptr, kPayloadCapacity, pcm.data(), n, 8000, 1, 16), 0);
    EXPECT_EQ(EncodeSpeexBuffer(out.data(), 0, pcm.data(), n, 8000, 1, 16), 0);
    EXPECT_EQ(EncodeSpeexBuffer(out.data(), kPayloadCapacity, nullptr, n, 8000, 1, 16), 0);
    EXPECT_EQ(EncodeSpeexBuffer(out.data(), kPayloadCapacity, pcm.data(), 0, 8000, 1, 16), 0);
    EXPECT_EQ(EncodeSpeexBuffer(out.data(), kPayloadCapacity, pcm.data(), n, 0, 1, 16), 0);
    EXPECT_EQ(EncodeSpeexBuffer(out.data(), kPayloadCapacity, pcm.data(), n, 8000, 1, 0), 0);
    EXPECT_EQ(EncodeSpeexBuffer(out.data(), kPayloadCapacity, pcm.data(), n, 8000, 3, 16), 0);

    const std::vector<unsigned char> clip = EncodeCallBuffer();
    int rate = 0, channels = 0, bits = 0;
    EXPECT_EQ(
        DecodeSpeexBuffer(clip.data(), 4, out.data(), kPayloadCapacity, &rate, &channels, &bits),
        0);
    EXPECT_EQ(DecodeSpeexBuffer(clip.data(), static_cast<int>(clip.size()), out.data(), 0, &rate,
                                &channels, &bits),
              0);
    EXPECT_EQ(DecodeSpeexBuffer(clip.data(), static_cast<int>(clip.size()), out.data(),
                                kPayloadCapacity, nullptr, &channels, &bits),
              0);
}

// An encoder output one byte smaller than the whole clip fails with 0 instead of writing part of a
// clip. The decoder instead fills exactly the 1000 bytes it is given and returns 1000; byte 1000
// keeps its 0xAA fill, so nothing is written past the capacity.
TEST(SpeexCodec, SmallOutputsFailTheEncoderAndCutTheDecoder) {
    const std::vector<unsigned char> clip = EncodeCallBuffer();
    std::vector<unsigned char> tooSmall(clip.size() - 1);
    const std::vector<unsigned char> pcm = PcmBytes(SpeechLikeSamples(8000, 1, 0.4));
    EXPECT_EQ(EncodeSpeexBuffer(tooSmall.data(), static_cast<int>(tooSmall.size()), pcm.data(),
                                static_cast<int>(pcm.size()), 8000, 1, 16),
              0);

    std::vector<unsigned char> out(1000 + 16, 0xAA);
    int rate = 0, channels = 0, bits = 0;
    EXPECT_EQ(DecodeSpeexBuffer(clip.data(), static_cast<int>(clip.size()), out.data(), 1000, &rate,
                                &channels, &bits),
              1000);
    EXPECT_EQ(out[1000], 0xAA);
}

TEST(SpeexCodec, DurationCountsTheSamplesOnly) {
    // 32000 bytes of samples at 8000 Hz mono are 2 s; the 44 header bytes add nothing.
    const std::string wav = PathInTestFolder("two-seconds.wav");
    WriteFile(wav, WavBytes(SpeechLikeSamples(8000, 1, 2.0), 8000, 1));
    // 44 header bytes plus 2 s × 8000 × 2 = 32000 sample bytes.
    ASSERT_EQ(ReadFile(wav).size(), 32044u);
    int duration = 0;
    ASSERT_NE(EncodeSpeexFile(wav.c_str(), PathInTestFolder("two.ogg").c_str(), &duration), 0);
    EXPECT_EQ(duration, 2);
}

// DecodeSpeexFileToWav returns 1 on success and must fill in both length fields. The RIFF size at
// bytes 4–7 is the data bytes plus 36. For the level 1 clip, 1 s at 16000 Hz with two channels of
// 2 bytes gives 16000 × 2 × 2 = 64000 data bytes.
TEST(SpeexCodec, DecodedWavHasPatchedLengths) {
    const std::string clip = MakeClip("clip", 1);
    const std::string wav = PathInTestFolder("decoded.wav");
    int rate = 0, channels = 0, bits = 0, duration = 0;
    ASSERT_EQ(DecodeSpeexFileToWav(clip.c_str(), wav.c_str(), &rate, &channels, &bits, &duration,
                                   kVoiceClipSecondsLimit),
              1);
    const std::vector<unsigned char> bytes = ReadFile(wav);
    ASSERT_GT(bytes.size(), 44u);
    const int data = static_cast<int>(bytes.size()) - 44;
    const int riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
    EXPECT_EQ(riff, data + 36);
    EXPECT_EQ(WavDataBytes(bytes), data);
    EXPECT_EQ(data, 16000 * 2 * 2);
    EXPECT_EQ(duration, 1);
}

TEST(SpeexCodec, ClipsLongerThanTheLimitFailWithoutWav) {
    // 11 minutes of silence makes a clip under 100000 bytes that would decode to 10,560,000 bytes
    // and runs past kVoiceClipSecondsLimit. The decode to WAV, the info read and the buffer decode
    // all refuse it, and no WAV file is left.
    const std::string clip = SilentClip("eleven-minutes.ogg", 11 * 60);
    const std::vector<unsigned char> bytes = ReadFile(clip);
    ASSERT_LT(bytes.size(), 100000u) << "a small clip that would decode to 10 MB";
    const std::string wav = PathInTestFolder("eleven-minutes.wav");
    int rate = 0, channels = 0, bits = 0, duration = 0;
    EXPECT_EQ(DecodeSpeexFileToWav(clip.c_str(), wav.c_str(), &rate, &channels, &bits, &duration,
                                   kVoiceClipSecondsLimit),
              0);
    EXPECT_FALSE(FileExists(wav));
    EXPECT_EQ(ReadSpeexClipInfo(clip.c_str(), &rate, &channels, &duration, kVoiceClipSecondsLimit),
              0);
    std::vector<unsigned char> pcm(kPayloadCapacity);
    EXPECT_EQ(DecodeSpeexBuffer(bytes.data(), static_cast<int>(bytes.size()), pcm.data(),
                                kPayloadCapacity, &rate, &channels, &bits),
              0);

    // The limit is the caller's setting; up to it a clip decodes whole, and no setting can
    // make the byte counts overflow.
    const std::string threeSeconds = MakeClip("three-seconds", 0, 3.0);
    const std::string decoded = PathInTestFolder("three-seconds-decoded.wav");
    // A 3 s clip fails at a limit of 2 and leaves no file. At a limit of 3, and at INT_MAX, it
    // decodes whole to 3 × 8000 × 2 = 48000 data bytes, and the info read gives the same rate,
    // channels and duration.
    EXPECT_EQ(DecodeSpeexFileToWav(threeSeconds.c_str(), decoded.c_str(), &rate, &channels, &bits,
                                   &duration, 2),
              0);
    EXPECT_FALSE(FileExists(decoded));
    for (const int limit : {3, INT_MAX}) {
        ASSERT_EQ(DecodeSpeexFileToWav(threeSeconds.c_str(), decoded.c_str(), &rate, &channels,
                                       &bits, &duration, limit),
                  1)
            << limit;
        EXPECT_EQ(WavDataBytes(ReadFile(decoded)), 3 * 8000 * 2) << limit;
        // What reading the clip without decoding it tells agrees.
        ASSERT_EQ(ReadSpeexClipInfo(threeSeconds.c_str(), &rate, &channels, &duration, limit), 1);
        EXPECT_EQ(rate, 8000);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(duration, 3);
    }
    // At a limit of 2, reading the clip's info refuses the clip just as decoding does.
    EXPECT_EQ(ReadSpeexClipInfo(threeSeconds.c_str(), &rate, &channels, &duration, 2), 0);
}

// Seeding rand, encoding, then drawing a value must give the same value as a draw with no encode
// between. So encoding neither draws from nor reseeds the C library's random sequence.
TEST(SpeexCodec, EncodingLeavesTheProcessRandomSequenceAlone) {
    std::srand(42);
    const int expected = std::rand();
    std::srand(42);
    ASSERT_FALSE(EncodeCallBuffer().empty());
    EXPECT_EQ(std::rand(), expected);
}

// Each malformed WAV must make EncodeSpeexFile return 0 and leave no clip. The 20-byte case is cut
// short inside the header, and the rates of 6000 and 96000 Hz fall outside the range that
// ModeFollowsTheSampleRate accepts. A missing input file and a null input path fail the same way.
TEST(SpeexCodec, BadWavInputFailsWithoutOutput) {
    const std::vector<int16_t> tone = SpeechLikeSamples(8000, 1, 0.5);
    std::vector<unsigned char> eightBit = WavBytes(tone, 8000, 1, 8);
    std::vector<unsigned char> headerOnly = WavBytes({}, 8000, 1);
    std::vector<unsigned char> notRiff = WavBytes(tone, 8000, 1);
    std::memcpy(notRiff.data(), "JUNK", 4);
    const std::string text = "this is not audio at all, just some words\n";
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<unsigned char>(text.begin(), text.end())},
        {"not-riff", notRiff},
        {"eight-bit", eightBit},
        {"header-only", headerOnly},
        {"rate-too-low", WavBytes(tone, 6000, 1)},
        {"rate-too-high", WavBytes(tone, 96000, 1)},
        {"three-channels", WavBytes(tone, 8000, 3)},
        {"truncated-header", std::vector<unsigned char>(notRiff.begin(), notRiff.begin() + 20)},
    };
    for (const auto& c : cases) {
        const std::string wav = PathInTestFolder(std::string(c.name) + ".wav");
        const std::string clip = PathInTestFolder(std::string(c.name) + ".ogg");
        WriteFile(wav, c.bytes);
        int duration = -7;
        EXPECT_EQ(EncodeSpeexFile(wav.c_str(), clip.c_str(), &duration), 0) << c.name;
        EXPECT_FALSE(FileExists(clip)) << c.name;
    }
    const std::string missing = PathInTestFolder("missing.wav");
    EXPECT_EQ(EncodeSpeexFile(missing.c_str(), PathInTestFolder("m.ogg").c_str(), nullptr), 0);
    EXPECT_EQ(EncodeSpeexFile(nullptr, "x.ogg", nullptr), 0);
}

TEST(SpeexCodec, WavVariantsEncodeOnlyTheirSamples) {
    const std::vector<int16_t> samples = SpeechLikeSamples(8000, 1, 0.6);
    const std::vector<unsigned char> plain = WavBytes(samples, 8000, 1);
    // A LIST chunk before the samples and junk after them.
    std::vector<unsigned char> withChunks(plain.begin(), plain.begin() + 36);
    // A LIST chunk with an odd size of 5, followed by one pad byte that keeps the next chunk on an
    // even offset. It is placed after the fmt chunk, at byte 36, before the data chunk.
    const unsigned char list[] = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0};
    withChunks.insert(withChunks.end(), std::begin(list), std::end(list));
    withChunks.insert(withChunks.end(), plain.begin() + 36, plain.end());
    withChunks.insert(withChunks.end(), 100, 0x7F);
    // A recording still open: both lengths left at 0x7FFFFFFF.
    std::vector<unsigned char> streaming = plain;
    // Bytes 4 and 40 hold the RIFF size and the data size; each is set to 0x7FFFFFFF. The same
    // audio then requires the reader to stop at the end of the file.
    for (int offset : {4, 40}) {
        streaming[offset] = streaming[offset + 1] = streaming[offset + 2] = 0xFF;
        streaming[offset + 3] = 0x7F;
    }
    // Encodes the WAV and keeps the packets numbered 2 and up, which are the audio after the
    // header and comment. Equal results show that extra chunks, trailing junk and open lengths
    // change none of the encoded samples.
    auto audioOf = [](const std::string& name, const std::vector<unsigned char>& wav) {
        const std::string wavPath = PathInTestFolder(name + ".wav");
        const std::string clipPath = PathInTestFolder(name + ".ogg");
        WriteFile(wavPath, wav);
        EXPECT_NE(EncodeSpeexFile(wavPath.c_str(), clipPath.c_str(), nullptr), 0);
        std::vector<std::vector<unsigned char>> audio;
        for (const OggPacketInfo& packet : OggPackets(ReadFile(clipPath))) {
            if (packet.packetNumber >= 2) {
                audio.push_back(packet.data);
            }
        }
        return audio;
    };
    const auto expected = audioOf("plain", plain);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(audioOf("chunks", withChunks), expected);
    EXPECT_EQ(audioOf("streaming", streaming), expected);
}

TEST(SpeexCodec, UnwritableClipPathFails) {
    const std::string wav = PathInTestFolder("ok.wav");
    WriteFile(wav, WavBytes(SpeechLikeSamples(8000, 1, 0.5), 8000, 1));
    // The clip's folder does not exist, so the clip cannot be created and the encode returns 0.
    EXPECT_EQ(EncodeSpeexFile(wav.c_str(), PathInTestFolder("no/such/folder.ogg").c_str(), nullptr),
              0);
}

namespace {

// These edit one Speex header field of the first page's body, in native byte order: the rate at
// 36, mode at 40, channels at 48 and frames per packet at 64. EditFirstPage then recomputes the
// page checksum, so only the field itself is wrong.
void SetHeaderRate(unsigned char* body) {
    const int rate = 1 << 30;
    std::memcpy(body + 36, &rate, 4);
}
void SetHeaderChannels(unsigned char* body) {
    const int channels = 7;
    std::memcpy(body + 48, &channels, 4);
}
void SetHeaderFramesPerPacket(unsigned char* body) {
    const int frames = -5;
    std::memcpy(body + 64, &frames, 4);
}
void SetHeaderMode(unsigned char* body) {
    const int mode = 9;
    std::memcpy(body + 40, &mode, 4);
}
// Changing the first magic byte makes the header unrecognisable while the page stays valid.
void BreakHeaderMagic(unsigned char* body) {
    body[0] = 'X';
}

}  // namespace

TEST(SpeexCodec, BadClipsFailWithoutWav) {
    const std::vector<unsigned char> good = ReadFile(MakeClip("good", 1));
    std::vector<unsigned char> notSpeex = good;
    // A fixed byte pattern, i × 37 + 11, so the garbage input is the same on every run.
    std::vector<unsigned char> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"not-speex", EditFirstPage(good, BreakHeaderMagic)},
        {"truncated-page", std::vector<unsigned char>(good.begin(), good.end() - 100)},
        {"header-pages-only", std::vector<unsigned char>(good.begin(), good.begin() + 150)},
        {"absurd-rate", EditFirstPage(good, SetHeaderRate)},
        {"absurd-channels", EditFirstPage(good, SetHeaderChannels)},
        {"absurd-frames", EditFirstPage(good, SetHeaderFramesPerPacket)},
        {"absurd-mode", EditFirstPage(good, SetHeaderMode)},
    };
    for (const auto& c : cases) {
        const std::string clip = PathInTestFolder(std::string(c.name) + ".ogg");
        const std::string wav = PathInTestFolder(std::string(c.name) + ".wav");
        WriteFile(clip, c.bytes);
        int rate = 0, channels = 0, bits = 0, duration = 0;
        EXPECT_EQ(DecodeSpeexFileToWav(clip.c_str(), wav.c_str(), &rate, &channels, &bits,
                                       &duration, kVoiceClipSecondsLimit),
                  0)
            << c.name;
        EXPECT_FALSE(FileExists(wav)) << c.name;
        EXPECT_EQ(
            ReadSpeexClipInfo(clip.c_str(), &rate, &channels, &duration, kVoiceClipSecondsLimit), 0)
            << c.name;

        std::vector<unsigned char> pcm(kPayloadCapacity);
        // Only inputs longer than 4 bytes are also passed to DecodeSpeexBuffer, and each of those
        // must give 0 bytes.
        if (c.bytes.size() > 4) {
            EXPECT_EQ(DecodeSpeexBuffer(c.bytes.data(), static_cast<int>(c.bytes.size()),
                                        pcm.data(), kPayloadCapacity, &rate, &channels, &bits),
                      0)
                << c.name;
        }
    }
    int rate = 0, channels = 0, bits = 0;
    // Even a valid clip fails when the WAV's folder is missing or the rate pointer is null.
    EXPECT_EQ(DecodeSpeexFileToWav(PathInTestFolder("good.ogg").c_str(),
                                   PathInTestFolder("no/folder/x.wav").c_str(), &rate, &channels,
                                   &bits, nullptr, kVoiceClipSecondsLimit),
              0);
    EXPECT_EQ(DecodeSpeexFileToWav(PathInTestFolder("good.ogg").c_str(),
                                   PathInTestFolder("y.wav").c_str(), nullptr, &channels, &bits,
                                   nullptr, kVoiceClipSecondsLimit),
              0);
}
