/*
 * Exercises FileAudioDevice's call paths. startCapture cuts a microphone WAV into fixed-size
 * buffers handed to a callback, and startPlayback paces written buffers against time and saves
 * what it plays to a WAV file. A last test sets environment variables and checks that
 * AudioDevice::current builds a file device from them. Sizes use AudioFormat::call, where 6400
 * bytes make 0.4 s.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "tests/platform/audio/AudioTestClip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>

namespace {

using audio::AudioFormat;
using audio::FileAudioDevice;
using audio::WavFile;

constexpr int kWaitMilliseconds = 10000;
// The buffer size asked of each capture, 0.4 s of call audio.
constexpr int kCallBufferBytes = 6400;

TEST(CallAudioTest, CaptureDeliversTheMicrophoneInCallBuffers) {
    QTemporaryDir folder;
    const AudioFormat format = AudioFormat::call();
    // 0.9 s: two whole 0.4-second buffers and a short last one.
    const QByteArray heard = mireval::test::toneSamples(format, 0.9);
    ASSERT_TRUE(WavFile::write(folder.filePath("mic.wav"), format, heard));
    FileAudioDevice device(folder.filePath("mic.wav"), {});
    ASSERT_TRUE(device.hasInput());

    std::vector<QByteArray> buffers;
    auto capture = device.startCapture(format, kCallBufferBytes,
                                       [&](const QByteArray& b) { buffers.push_back(b); });
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return buffers.size() == 3; }, kWaitMilliseconds));
    // The first two buffers are full; 0.9 s is 14400 bytes, so the third holds the remaining 1600.
    EXPECT_EQ(buffers[0].size(), kCallBufferBytes);
    EXPECT_EQ(buffers[1].size(), kCallBufferBytes);
    // Joined in arrival order, the buffers give back the input byte for byte.
    EXPECT_TRUE(buffers[0] + buffers[1] + buffers[2] == heard);
}

TEST(CallAudioTest, NoBufferArrivesAfterTheCaptureStops) {
    QTemporaryDir folder;
    const AudioFormat format = AudioFormat::call();
    ASSERT_TRUE(WavFile::write(folder.filePath("mic.wav"), format,
                               mireval::test::toneSamples(format, 0.4)));
    FileAudioDevice device(folder.filePath("mic.wav"), {});
    int stopped = 0;
    std::unique_ptr<audio::AudioCapture> capture;
    // 1600-byte buffers are 0.1 s, so the 0.4 s input makes four; this capture stops itself inside
    // its second callback.
    capture = device.startCapture(format, 1600, [&](const QByteArray&) {
        if (++stopped == 2) {
            capture->stop();
        }
    });
    // A second capture of the same input, kept running, shows when all four have come.
    int running = 0;
    auto witness = device.startCapture(format, 1600, [&](const QByteArray&) { ++running; });
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(witness, nullptr);
    // Once the witness has had all four, processEvents drains any delivery still queued, and the
    // stopped capture must not count it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running == 4; }, kWaitMilliseconds));
    QCoreApplication::processEvents();
    EXPECT_EQ(stopped, 2);
}

TEST(CallAudioTest, PlaybackPlaysBuffersInOrderAcrossAGap) {
    QTemporaryDir folder;
    const AudioFormat format = AudioFormat::call();
    const QByteArray voice = mireval::test::toneSamples(format, 0.4);
    FileAudioDevice device({}, folder.filePath("speaker"));
    auto playback = device.startPlayback(format);
    ASSERT_NE(playback, nullptr);

    // half is 0.2 s of call audio, so once it has drained 200000 microseconds have played.
    const qsizetype half = voice.size() / 2;
    playback->write(voice.left(half));
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback->pendingBytes() == 0; }, kWaitMilliseconds));
    EXPECT_EQ(playback->playedMicroseconds(), 200000);
    // The late buffer plays after the silence, not squeezed into it.
    playback->write(voice.mid(half));
    // Right after the write, none of it has played yet.
    EXPECT_EQ(playback->pendingBytes(), voice.size() - half);
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback->pendingBytes() == 0; }, kWaitMilliseconds));
    playback->stop();

    AudioFormat played;
    QByteArray samples;
    ASSERT_TRUE(WavFile::read(device.lastPlaybackPath(), &played, &samples));
    EXPECT_EQ(played, format);
    // The saved file holds only the written samples, so the wait between writes adds no silence to
    // it.
    EXPECT_TRUE(samples == voice);
}

TEST(CallAudioTest, PlaybackKeepsTimeWithTheWallClock) {
    // Right after one of its ticks the speaker has played all that the time since the write
    // allows; a clock summed tick by tick falls behind by a fraction of a millisecond each.
    const AudioFormat format = AudioFormat::call();
    FileAudioDevice device({}, {});
    auto playback = device.startPlayback(format);
    ASSERT_NE(playback, nullptr);
    // Three seconds of audio, while the loop ends at 2.5 s played.
    const QByteArray voice = mireval::test::toneSamples(format, 3.0);
    QElapsedTimer wall;
    wall.start();
    playback->write(voice);
    qint64 closest = std::numeric_limits<qint64>::max();
    // Its ticks keep the loop awake while it plays: each check follows the events they woke.
    while (playback->playedMicroseconds() < 2500000 && wall.elapsed() < kWaitMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 played = playback->playedMicroseconds();
        // Only times past 1.5 s played count; closest keeps the smallest lag of wall time behind
        // played time.
        if (played > 1500000)
            closest = std::min(closest, wall.nsecsElapsed() / 1000 - played);
    }
    // At best, the played time comes within 5 ms of the wall clock.
    EXPECT_LT(closest, 5000) << "microseconds behind the wall clock at best";
    playback->stop();
}

TEST(CallAudioTest, TheSettingChoosesTheBackend) {
    QTemporaryDir folder;
    const AudioFormat format = AudioFormat::call();
    ASSERT_TRUE(WavFile::write(folder.filePath("mic.wav"), format, QByteArray(320, '\0')));
    // MIREVAL_AUDIO=file selects the file backend, and the other two variables give its input and
    // output paths.
    qputenv("MIREVAL_AUDIO", "file");
    qputenv("MIREVAL_AUDIO_INPUT", folder.filePath("mic.wav").toUtf8());
    qputenv("MIREVAL_AUDIO_OUTPUT", folder.filePath("speaker").toUtf8());
    // Clearing the current device makes current() build a new one from the environment.
    audio::AudioDevice::setCurrent(nullptr);
    auto* file = dynamic_cast<FileAudioDevice*>(&audio::AudioDevice::current());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->hasInput());
    ASSERT_NE(file->startPlayback(format), nullptr);
    // Playback files are named under the output path.
    EXPECT_TRUE(file->lastPlaybackPath().startsWith(folder.filePath("speaker")));
    // Cleared again, with the variables removed, so later tests do not inherit this device.
    audio::AudioDevice::setCurrent(nullptr);
    qunsetenv("MIREVAL_AUDIO");
    qunsetenv("MIREVAL_AUDIO_INPUT");
    qunsetenv("MIREVAL_AUDIO_OUTPUT");
}

}  // namespace
