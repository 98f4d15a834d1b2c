/*
 * Runs the Qt audio backend from QtAudioModule against a private PulseAudio server in which the
 * microphone hears the speaker, so a clip played by AudioPlayer can be measured by AudioRecorder.
 * SoundServer writes the server's startup script and launches it as a child process with its home
 * and runtime folders inside a temporary folder. It then points PULSE_SERVER at the server's
 * socket. The fixture starts the server once for the suite, and SetUp fails each test if it did
 * not start.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/QtAudioModule.h"
#include "platform/audio/WavFile.h"
#include "tests/platform/audio/AudioTestClip.h"
#include "tests/support/ChildProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

namespace {

using audio::AudioFormat;
using audio::QtAudioModule;

constexpr int kWaitMilliseconds = 15000;

// A sound server of the test's own: one silent speaker, and a microphone that hears what the
// speaker plays (the sound system lists no monitors as inputs, hence the remapped source).
class SoundServer {
  public:
    bool start() {
        folder_ = mireval::test::makeTempFolder("mireval-sound");
        const std::string socket = folder_ + "/native";
        // The script makes a null sink as the speaker and a remapped source on its monitor as the
        // microphone, sets both as defaults and serves a Unix socket inside the folder.
        std::ofstream(folder_ + "/default.pa")
            << "load-module module-null-sink sink_name=speaker\n"
            << "load-module module-remap-source master=speaker.monitor source_name=microphone\n"
            << "set-default-sink speaker\n"
            << "set-default-source microphone\n"
            << "load-module module-native-protocol-unix socket=" << socket << "\n";
        const std::string home = "HOME=" + folder_;
        const std::string runtime = "XDG_RUNTIME_DIR=" + folder_;
        // env gives pulseaudio a HOME, runtime and state paths all inside the folder; -n skips the
        // default script so only this one loads, and the flags keep it in the foreground, never
        // exiting when idle, with no pid file or shared memory.
        if (!process_.start({"/usr/bin/env", home, runtime, "PULSE_RUNTIME_PATH=" + folder_,
                             "PULSE_STATE_PATH=" + folder_, "/usr/bin/pulseaudio", "-n", "-F",
                             folder_ + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                             "--use-pid-file=no", "--disable-shm=yes"},
                            folder_ + "/server.log")) {
            return false;
        }
        const QString path = QString::fromStdString(socket);
        // Waits for either the socket to appear or the process to exit; a timeout or an exited
        // server is a failure.
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(path) || !process_.running(); },
                             kWaitMilliseconds) ||
            !process_.running()) {
            return false;
        }
        // Set only once the server is up, so clients created afterwards reach this server.
        qputenv("PULSE_SERVER", ("unix:" + socket).c_str());
        // The sound system lists its devices once it is reached, not at once.
        return QTest::qWaitFor([] { return QtAudioModule::createDevice()->hasInput(); },
                               kWaitMilliseconds);
    }
    // Stops the server, then removes its folder.
    ~SoundServer() {
        process_.stop();
        mireval::test::removeFolder(folder_);
    }

  private:
    std::string folder_;
    mireval::test::ChildProcess process_;
};

// The sound system keeps to the first server it reached for the life of the process, so all
// tests of one process share one server.
class QtAudioDeviceTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Only the first call creates the server; started_ keeps the result for SetUp to check.
        if (server_ == nullptr) {
            server_ = new SoundServer;
            started_ = server_->start();
        }
    }
    // Deleting the server stops it and removes its folder.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // A fatal failure in SetUp skips the body of every test when the server did not start.
    void SetUp() override { ASSERT_TRUE(started_) << "the sound server did not start"; }

    static SoundServer* server_;
    static bool started_;
};

SoundServer* QtAudioDeviceTest::server_ = nullptr;
bool QtAudioDeviceTest::started_ = false;

TEST_F(QtAudioDeviceTest, AClipPlayedThroughTheSoundSystemIsHeardBackAndCompletes) {
    const auto device = QtAudioModule::createDevice();
    ASSERT_TRUE(device->hasInput());

    const AudioFormat format = AudioFormat::call();
    QTemporaryDir folder;
    // Recording starts before the clip plays, so the whole clip can be heard.
    audio::AudioRecorder recorder(folder.filePath("heard.wav"), format, device.get());
    QString error;
    ASSERT_TRUE(recorder.record(&error)) << error.toStdString();

    audio::AudioPlayer player(device.get());
    const QByteArray clip = mireval::test::toneSamples(format, 0.5);
    // loadData takes a whole WAV in memory: a header built for the clip's size, then the samples.
    ASSERT_TRUE(player.loadData(audio::WavFile::header(format, clip.size()) + clip));
    bool finished = false;
    // finished becomes true only for a successful end.
    player.setFinishedHandler([&](bool successfully) { finished = successfully; });
    ASSERT_TRUE(player.play(&error)) << error.toStdString();
    float loudest = -160.0F;
    // loudest keeps the highest peak seen while the clip plays, since the meter can fall by the
    // time it ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            loudest = std::max(loudest, recorder.peakPower());
            return finished;
        },
        kWaitMilliseconds));
    // A player that has finished reports position 0.
    EXPECT_EQ(player.currentTime(), 0.0);
    // The clip peaks near -6 dB, so anything above -20 dB shows the loop carried it; the live peak
    // is accepted too in case the sound arrives after finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.peakPower() > -20.0F || loudest > -20.0F; },
                                kWaitMilliseconds))
        << "loudest heard: " << loudest << " dB";
    EXPECT_GT(recorder.currentTime(), 0.2);
    recorder.stop();
}

// A call's playback runs dry between late buffers: it plays on when more arrive, and it may be
// dropped the moment it has run dry (the sound system is then left nothing of it to call back).
TEST_F(QtAudioDeviceTest, APlaybackThatRanDryPlaysOnAndMayBeDroppedAtOnce) {
    const auto device = QtAudioModule::createDevice();
    const AudioFormat format = AudioFormat::call();
    const QByteArray piece = mireval::test::toneSamples(format, 0.05);
    // Pieces are 0.05 s, so twoPieces is 100000 microseconds of call audio.
    const qint64 twoPieces = 2 * format.microsecondsForBytes(piece.size());
    // Five rounds, each with a fresh playback that is destroyed at the end of its iteration right
    // after running dry.
    for (int round = 0; round < 5; ++round) {
        QString error;
        auto playback = device->startPlayback(format, &error);
        ASSERT_NE(playback, nullptr) << error.toStdString();
        const auto runDry = [&] {
            return QTest::qWaitFor([&] { return playback->pendingBytes() == 0; },
                                   kWaitMilliseconds);
        };
        playback->write(piece);
        ASSERT_TRUE(runDry());
        playback->write(piece);
        // After the second write, at least 90% of both pieces' time must be counted, showing
        // playback went on after running dry.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return playback->playedMicroseconds() >= twoPieces * 9 / 10; },
                            kWaitMilliseconds))
            << "played " << playback->playedMicroseconds() << " of " << twoPieces << " us";
        // playback goes out of scope right after this, while it is dry.
        ASSERT_TRUE(runDry());
    }
}

TEST_F(QtAudioDeviceTest, CallBuffersComeInTheAskedSize) {
    const auto device = QtAudioModule::createDevice();
    std::vector<qsizetype> sizes;
    QString error;
    // error receives the reason if the capture cannot start.
    auto capture = device->startCapture(
        AudioFormat::call(), 6400, [&](const QByteArray& b) { sizes.push_back(b.size()); }, &error);
    ASSERT_NE(capture, nullptr) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() >= 2; }, kWaitMilliseconds));
    capture->stop();
    // Every buffer, not only the first, must be exactly 6400 bytes.
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](qsizetype s) { return s == 6400; }));
}

}  // namespace
