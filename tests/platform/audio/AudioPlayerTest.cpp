/*
 * Tests AudioPlayer playing through a FileAudioDevice: loading a WAV from a file or from bytes,
 * playing from a set position, reporting progress and completion, stopping, and refusing input it
 * cannot play. playedSamples reads back the WAV at the device's lastPlaybackPath, so a test can
 * compare what the device played with the clip it loaded. Progress and completion handlers fire
 * while the event loop runs, so the tests wait with QTest::qWaitFor.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "tests/platform/audio/AudioTestClip.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

using audio::AudioFormat;
using audio::AudioPlayer;
using audio::FileAudioDevice;
using audio::WavFile;

// Upper limit for each event-loop wait; the clips here are under half a second long.
constexpr int kWaitMilliseconds = 10000;

// Only the sample bytes are returned; the format read from the file is discarded.
QByteArray playedSamples(const FileAudioDevice& device) {
    AudioFormat format;
    QByteArray samples;
    WavFile::read(device.lastPlaybackPath(), &format, &samples);
    return samples;
}

TEST(AudioPlayerTest, AClipPlaysToItsEndAndReportsCompletion) {
    QTemporaryDir folder;
    const AudioFormat format{16000, 1};
    const QByteArray clip = mireval::test::toneSamples(format, 0.3);
    const QString path = folder.filePath("clip.wav");
    ASSERT_TRUE(WavFile::write(path, format, clip));
    FileAudioDevice device({}, folder.filePath("speaker"));

    AudioPlayer player(&device);
    ASSERT_TRUE(player.loadFile(path));
    // 0.3 s at 16000 Hz mono is 4800 frames, and the duration reports exactly 0.3.
    EXPECT_DOUBLE_EQ(player.duration(), 0.3);
    std::vector<double> progress;
    std::vector<bool> finished;
    player.setProgressHandler([&](double seconds) { progress.push_back(seconds); });
    player.setFinishedHandler([&](bool successfully) { finished.push_back(successfully); });
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, kWaitMilliseconds));
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_FALSE(player.isPlaying());
    // After playing to the end, the position goes back to zero.
    EXPECT_EQ(player.currentTime(), 0.0);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Progress values never decrease and the last one equals the full duration.
    EXPECT_DOUBLE_EQ(progress.back(), 0.3);
    EXPECT_TRUE(playedSamples(device) == clip) << "the speaker heard something else";
}

TEST(AudioPlayerTest, PlaysFromTheSetPositionAndStopsWithoutCompletion) {
    QTemporaryDir folder;
    const AudioFormat format{8000, 2};
    const QByteArray clip = mireval::test::toneSamples(format, 0.4);
    FileAudioDevice device({}, folder.filePath("speaker"));
    AudioPlayer player(&device);
    // A header built for the sample size followed by the samples forms a complete WAV in memory.
    ASSERT_TRUE(player.loadData(WavFile::header(format, clip.size()) + clip));

    player.setCurrentTime(0.1);
    bool finished = false;
    player.setFinishedHandler([&](bool) { finished = true; });
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kWaitMilliseconds));
    // Starting at 0.1 s, the device plays only the clip bytes from bytesForMicroseconds(100000)
    // onward.
    EXPECT_TRUE(playedSamples(device) == clip.mid(format.bytesForMicroseconds(100000)));

    finished = false;
    // After completion the position is back at zero, so this second play starts again from the
    // beginning.
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.05; }, kWaitMilliseconds));
    player.stop();
    const double stoppedAt = player.currentTime();
    EXPECT_GT(stoppedAt, 0.05);
    EXPECT_LT(stoppedAt, 0.4);
    // Running pending events delivers any queued completion; finished staying false shows that
    // stop() reports none, and the position stays where it stopped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    EXPECT_EQ(player.currentTime(), stoppedAt);
}

TEST(AudioPlayerTest, APlayerMayBeDroppedWhenItReportsCompletion) {
    const AudioFormat format{8000, 1};
    FileAudioDevice device({}, {});
    // Allocated on the heap so the finished handler can delete the player; the later processEvents
    // runs anything the player had left queued.
    auto* player = new AudioPlayer(&device);
    // 800 bytes of one constant value after a header for 8000 Hz mono.
    ASSERT_TRUE(player->loadData(WavFile::header(format, 800) + QByteArray(800, '\x22')));
    bool finished = false;
    player->setFinishedHandler([&](bool) {
        finished = true;
        delete player;
    });
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, kWaitMilliseconds));
    QCoreApplication::processEvents();
}

TEST(AudioPlayerTest, RefusesWhatItCannotPlay) {
    FileAudioDevice device({}, {});
    AudioPlayer player(&device);
    QString error;
    // Playing with nothing loaded fails and fills in an error message.
    EXPECT_FALSE(player.play(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(player.loadFile("/nonexistent/clip.wav", &error));
    // A RIFF/WAVE tag followed by junk is refused as data.
    EXPECT_FALSE(player.loadData("RIFF....WAVEjunk", &error));
    EXPECT_FALSE(player.play());
}

}  // namespace
