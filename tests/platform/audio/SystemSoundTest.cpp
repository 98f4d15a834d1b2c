/*
 * Checks SystemSound and Vibration with a FileAudioDevice installed as the program's current
 * device, so each playback leaves a numbered WAV file whose path lastPlaybackPath reports. The
 * fixture also points the vibration handler at a counter, and TearDown removes both. The cases are
 * the bundled sound files, numbered system sounds, alert vibration, looping through the completion
 * handler, and repeated play requests within one event-loop turn. A last test shakes a real
 * window.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/SystemSound.h"
#include "platform/audio/Vibration.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

using audio::AudioFormat;
using audio::FileAudioDevice;
using audio::SystemSound;
using audio::Vibration;
using audio::WavFile;

constexpr int kWaitMilliseconds = 10000;
// MIREVAL_BINARY_DIR is a compile-time definition; the sound files are read from the build's
// resources folder.
const QString kSoundFolder = QStringLiteral(MIREVAL_BINARY_DIR "/resources");

// The result of read is not checked; the caller compares the samples, which start empty.
QByteArray samplesOf(const QString& path) {
    AudioFormat format;
    QByteArray samples;
    WavFile::read(path, &format, &samples);
    return samples;
}

// The program's device and vibration for one test, put back afterwards.
class SystemSoundTest : public testing::Test {
  protected:
    void SetUp() override {
        // No input path, since these tests only play.
        auto device = std::make_unique<FileAudioDevice>(QString(), folder_.filePath("speaker"));
        // device_ is a plain pointer to the device that AudioDevice owns until TearDown clears it.
        device_ = device.get();
        audio::AudioDevice::setCurrent(std::move(device));
        // Every vibration request reaches this counter.
        Vibration::setHandler([this] { ++vibrations_; });
    }
    void TearDown() override {
        Vibration::setHandler(nullptr);
        audio::AudioDevice::setCurrent(nullptr);
    }

    QTemporaryDir folder_;
    FileAudioDevice* device_ = nullptr;
    int vibrations_ = 0;
};

TEST_F(SystemSoundTest, TheProgramsSoundsAreShortMonoWavFilesWithTheFortyFourByteHeader) {
    // The four bundled sounds, each checked by name.
    for (const char* name :
         {"message_received", "dialling_tone", "notarrived_tone", "MirCallRing"}) {
        QFile file(kSoundFolder + "/" + name + ".wav");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        AudioFormat format;
        QByteArray samples;
        ASSERT_TRUE(WavFile::parse(bytes, &format, &samples)) << name;
        EXPECT_EQ(format, AudioFormat::call()) << name;
        // Each file's header is the canonical 44-byte one for its sample length, so no extra
        // chunks come before the samples.
        EXPECT_EQ(bytes.left(WavFile::kHeaderSize), WavFile::header(format, samples.size()))
            << name;
        EXPECT_GT(samples.size(), 0) << name;
        // At most five seconds of call audio.
        EXPECT_LE(samples.size(), 5 * format.bytesPerSecond()) << name;
    }
}

TEST_F(SystemSoundTest, NumberedSoundsPlayTheMessageToneOrVibrate) {
    // Numbered sounds are looked up under this resource path.
    foundation::Bundle::mainBundle().setResourcePath(kSoundFolder);
    // kVibrate only vibrates and plays nothing.
    SystemSound::playSystemSound(SystemSound::kVibrate);
    EXPECT_EQ(vibrations_, 1);
    EXPECT_TRUE(device_->lastPlaybackPath().isEmpty());

    // An unknown number plays nothing.
    SystemSound::playSystemSound(12345);
    EXPECT_TRUE(device_->lastPlaybackPath().isEmpty());

    SystemSound::playSystemSound(SystemSound::kMessageReceived);
    const QByteArray tone = samplesOf(kSoundFolder + "/message_received.wav");
    ASSERT_FALSE(device_->lastPlaybackPath().isEmpty());
    // The playback file fills as it plays, so the test polls until it holds exactly the tone's
    // samples.
    EXPECT_TRUE(QTest::qWaitFor([&] { return samplesOf(device_->lastPlaybackPath()) == tone; },
                                kWaitMilliseconds));
    // Playing the message tone does not vibrate.
    EXPECT_EQ(vibrations_, 1);
}

TEST_F(SystemSoundTest, AnAlertVibratesOnceAndACompletionHandlerLoopsTheSound) {
    const AudioFormat format = AudioFormat::call();
    const QString path = folder_.filePath("ring.wav");
    // With call audio at 16000 bytes a second, 800 bytes last 50 ms.
    ASSERT_TRUE(WavFile::write(path, format, QByteArray(800, '\x11')));  // 50 ms
    SystemSound ring(path);
    ASSERT_TRUE(ring.isValid());
    int rounds = 0;
    // The handler starts the sound twice more, three plays in all.
    ring.setCompletionHandler([&] {
        if (++rounds < 3) {
            ring.play();
        }
    });
    // playAlert vibrates once, and the replays through play do not.
    ring.playAlert();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rounds == 3; }, kWaitMilliseconds));
    EXPECT_FALSE(ring.isPlaying());
    EXPECT_EQ(vibrations_, 1);
    // The third playback file belongs to the third play.
    EXPECT_TRUE(device_->lastPlaybackPath().endsWith("playback-3.wav"));

    EXPECT_FALSE(SystemSound(folder_.filePath("missing.wav")).isValid());
}

TEST_F(SystemSoundTest, ASoundAskedForAgainInTheSameTurnStartsOnce) {
    const QString path = folder_.filePath("tone.wav");
    ASSERT_TRUE(WavFile::write(path, AudioFormat::call(), QByteArray(16000, '\x11')));  // 1 s
    SystemSound tone(path);
    // Three requests in one turn start a single playback.
    for (int i = 0; i < 3; ++i)
        tone.play();
    EXPECT_TRUE(device_->lastPlaybackPath().endsWith("playback-1.wav"));
    // The next turn's arrival starts it over.
    QTest::qWait(0);
    ASSERT_TRUE(tone.isPlaying());
    // A request while it is playing starts a second playback.
    tone.play();
    EXPECT_TRUE(device_->lastPlaybackPath().endsWith("playback-2.wav"));
    // Stopped, it starts again at once.
    tone.stop();
    tone.play();
    EXPECT_TRUE(device_->lastPlaybackPath().endsWith("playback-3.wav"));
}

TEST(VibrationTest, AShakeMovesTheWindowAndPutsItBack) {
    QWidget window;
    window.setGeometry(100, 100, 320, 480);
    window.show();
    const QPoint rest = window.pos();
    QList<QPoint> seen;
    // A second shake while the first is running still leaves one animation.
    Vibration::shake(&window);
    Vibration::shake(&window);
    EXPECT_EQ(window.findChildren<QPropertyAnimation*>().size(), 1);
    // Records the window's position until the animation has removed itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen.append(window.pos());
            return window.findChildren<QPropertyAnimation*>().isEmpty();
        },
        kWaitMilliseconds));
    EXPECT_EQ(window.pos(), rest);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](QPoint p) { return p != rest; }));
    // Movement is horizontal only and stays within 8 pixels of rest.
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](QPoint p) {
        return p.y() == rest.y() && std::abs(p.x() - rest.x()) <= 8;
    }));
}

}  // namespace
