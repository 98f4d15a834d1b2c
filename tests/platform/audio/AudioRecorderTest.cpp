/*
 * Drives AudioRecorder against a FileAudioDevice whose microphone is a WAV file the test writes,
 * so every sample the recorder should hear is known in advance. Each test writes the input with
 * WavFile, starts record and polls currentTime or the finished handler inside QTest::qWaitFor so
 * the device's events run. It then stops the recorder and reads the result back with WavFile. The
 * cases are exact copying, conversion between formats, metering of silence, refusal to start, a
 * write failure mid-recording and an interruption that pauses without finishing.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioRecorder.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "tests/platform/audio/AudioTestClip.h"

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

namespace {

using audio::AudioFormat;
using audio::AudioRecorder;
using audio::FileAudioDevice;
using audio::WavFile;

// Upper bound in milliseconds for every qWaitFor poll in this file; a condition still false after
// it fails the assertion.
constexpr int kWaitMilliseconds = 10000;

TEST(AudioRecorderTest, RecordsWhatTheInputPlaysSampleForSample) {
    // Runs once as 8000 Hz mono and once as 16000 Hz stereo; input and recording share the format,
    // so the recorded bytes are compared with the input unchanged.
    for (const AudioFormat format : {AudioFormat{8000, 1}, AudioFormat{16000, 2}}) {
        QTemporaryDir folder;
        const QString input = folder.filePath("microphone.wav");
        const QByteArray heard = mireval::test::toneSamples(format, 0.33);
        ASSERT_TRUE(WavFile::write(input, format, heard));
        FileAudioDevice device(input, folder.filePath("speaker"));

        const QString path = folder.filePath("recording.wav");
        AudioRecorder recorder(path, format, &device);
        std::vector<bool> finished;
        // Collects every call so the later check tells one report from several or none.
        recorder.setFinishedHandler([&](bool successfully) { finished.push_back(successfully); });
        QString error;
        ASSERT_TRUE(recorder.record(&error)) << error.toStdString();
        EXPECT_TRUE(recorder.isRecording());
        // Waiting until currentTime reaches the clip's full length means all of the input has been
        // heard before stop.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return recorder.currentTime() >= 0.33; }, kWaitMilliseconds));
        // The tone peaks at 16000 of the 32768 full scale, and 20·log10(16000/32768) is about -6.2
        // dB; the added noise of at most 32 stays well inside the 0.5 dB tolerance.
        EXPECT_NEAR(recorder.peakPower(), -6.2, 0.5);
        EXPECT_LT(recorder.averagePower(), recorder.peakPower());
        recorder.stop();
        // stop has reported success exactly once by the time it returns.
        EXPECT_EQ(finished, std::vector<bool>{true});

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file is exactly the header plus the input's samples, so nothing beyond the input's
        // bytes is written.
        ASSERT_EQ(bytes.size(), WavFile::kHeaderSize + heard.size());
        // The header's lengths match a header built for the final sample count.
        EXPECT_EQ(bytes.left(WavFile::kHeaderSize), WavFile::header(format, heard.size()));
        EXPECT_TRUE(bytes.mid(WavFile::kHeaderSize) == heard) << "samples differ";
    }
}

// A microphone file of another rate and channel count is heard in the format recorded: as long,
// at the same pitch.
TEST(AudioRecorderTest, AnInputOfAnotherFormatIsHeardInTheRecordedOne) {
    // Each pair changes both rate and channel count: 44100 Hz stereo down to 8000 Hz mono, and two
    // mono inputs raised to stereo at a higher rate.
    const struct {
        AudioFormat input;
        AudioFormat recorded;
    } cases[] = {
        {{44100, 2}, {8000, 1}},
        {{8000, 1}, {16000, 2}},
        {{22050, 1}, {48000, 2}},
    };
    for (const auto& c : cases) {
        // Labels any failure with its case, for example "44100 Hz x2 as 8000 Hz x1".
        SCOPED_TRACE(testing::Message()
                     << c.input.sampleRate << " Hz x" << c.input.channels << " as "
                     << c.recorded.sampleRate << " Hz x" << c.recorded.channels);
        QTemporaryDir folder;
        const QString input = folder.filePath("microphone.wav");
        const double seconds = 0.5;
        ASSERT_TRUE(WavFile::write(input, c.input, mireval::test::toneSamples(c.input, seconds)));
        FileAudioDevice device(input, {});
        const QString path = folder.filePath("recording.wav");
        AudioRecorder recorder(path, c.recorded, &device);
        QString error;
        ASSERT_TRUE(recorder.record(&error)) << error.toStdString();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return recorder.currentTime() >= seconds; }, kWaitMilliseconds));
        recorder.stop();

        AudioFormat format;
        QByteArray samples;
        ASSERT_TRUE(WavFile::read(path, &format, &samples));
        EXPECT_EQ(format, c.recorded);
        // Duration is bytes over bytesPerSecond: 0.5 s at 16000 Hz stereo is about 64000 bytes,
        // and the tolerance is 10 ms.
        EXPECT_NEAR(double(samples.size()) / format.bytesPerSecond(), seconds, 0.01);
        // The first channel's tone (440 Hz, mixed with the second's 880 Hz where there was
        // one) crosses zero upwards about 440 times a second.
        int upwards = 0;
        qint16 last = 0;
        // Stepping a whole frame at a time reads only the first channel's sample of each frame;
        // the at + 1 bound keeps the two-byte read inside the data.
        for (qsizetype at = 0; at + 1 < samples.size(); at += format.bytesPerFrame()) {
            const auto sample = qFromLittleEndian<qint16>(samples.constData() + at);
            // Counts a crossing when the previous sample was negative and this one is not; last
            // starts at 0, so the first sample never counts.
            upwards += last < 0 && sample >= 0;
            last = sample;
        }
        // For a mono input 0.5 s gives 220 expected crossings with a tolerance of 11; for a stereo
        // input 440 with a tolerance of 22. A pitch change from resampling would move the count in
        // proportion.
        const double expected = (c.input.channels == 1 ? 440 : 880) * seconds;
        EXPECT_NEAR(upwards, expected, expected * 0.05);
    }
}

TEST(AudioRecorderTest, SilenceMetersAtTheFloor) {
    QTemporaryDir folder;
    const AudioFormat format{8000, 1};
    // 1600 zero bytes are 800 frames, 0.1 s at 8000 Hz mono, which is exactly what the wait below
    // needs.
    ASSERT_TRUE(WavFile::write(folder.filePath("in.wav"), format, QByteArray(1600, '\0')));
    FileAudioDevice device(folder.filePath("in.wav"), {});
    AudioRecorder recorder(folder.filePath("out.wav"), format, &device);
    ASSERT_TRUE(recorder.record());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.currentTime() >= 0.1; }, kWaitMilliseconds));
    // Both meters read -160 dB for all-zero samples, compared exactly rather than within a
    // tolerance.
    EXPECT_EQ(recorder.averagePower(), -160.0F);
    EXPECT_EQ(recorder.peakPower(), -160.0F);
}

TEST(AudioRecorderTest, RefusesWithoutAnInputFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(WavFile::write(folder.filePath("in.wav"), {8000, 1}, QByteArray(160, '\0')));
    struct Case {
        QString input;
        AudioFormat format;
    };
    // Two ways of lacking input, a path that does not exist and an empty path; each must fail in
    // record with a message and leave the recorder idle.
    for (const Case& c : {Case{folder.filePath("missing.wav"), {8000, 1}}, Case{{}, {8000, 1}}}) {
        FileAudioDevice device(c.input, {});
        AudioRecorder recorder(folder.filePath("out.wav"), c.format, &device);
        QString error;
        EXPECT_FALSE(recorder.record(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(recorder.isRecording());
    }
    // Here the input exists but the output folder does not, so both prepareToRecord and record
    // must fail.
    FileAudioDevice device(folder.filePath("in.wav"), {});
    AudioRecorder unwritable(folder.filePath("no/such/folder/out.wav"), {8000, 1}, &device);
    EXPECT_FALSE(unwritable.prepareToRecord());
    EXPECT_FALSE(unwritable.record());
}

}  // namespace

namespace {

TEST(AudioRecorderTest, AFileThatTakesNoMoreEndsTheRecordingUnsuccessfully) {
    QTemporaryDir folder;
    const AudioFormat format{8000, 1};
    ASSERT_TRUE(
        WavFile::write(folder.filePath("in.wav"), format, mireval::test::toneSamples(format, 2.0)));
    FileAudioDevice device(folder.filePath("in.wav"), {});
    // /dev/full opens but every write that reaches it fails, so the recording ends once sample
    // data is flushed.
    AudioRecorder recorder("/dev/full", format, &device);
    std::vector<bool> finished;
    recorder.setFinishedHandler([&](bool successfully) { finished.push_back(successfully); });
    // The header fits in the file's buffer; the samples soon do not.
    ASSERT_TRUE(recorder.record());
    // Waits on the handler, which this case calls without any stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, kWaitMilliseconds));
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_FALSE(recorder.isRecording());
    // stop after the failure adds no second report.
    recorder.stop();
    EXPECT_EQ(finished, std::vector<bool>{false});
}

}  // namespace

namespace {

TEST(AudioRecorderTest, AnInterruptionPausesTheRecordingAndKeepsWhatWasHeard) {
    QTemporaryDir folder;
    const AudioFormat format{8000, 1};
    // Three seconds of input outlast the 0.1 s wait, so the recording is still running when
    // interrupted.
    const QByteArray heard = mireval::test::toneSamples(format, 3.0);
    ASSERT_TRUE(WavFile::write(folder.filePath("in.wav"), format, heard));
    FileAudioDevice device(folder.filePath("in.wav"), {});
    const QString path = folder.filePath("out.wav");
    AudioRecorder recorder(path, format, &device);
    int interruptions = 0;
    std::vector<bool> finished;
    recorder.setInterruptionHandler([&] { ++interruptions; });
    recorder.setFinishedHandler([&](bool successfully) { finished.push_back(successfully); });
    ASSERT_TRUE(recorder.record());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.currentTime() >= 0.1; }, kWaitMilliseconds));

    // interruptInput reaches the handler before it returns; the recorder pauses without reporting
    // a finish.
    device.interruptInput();
    EXPECT_EQ(interruptions, 1);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(finished.empty());
    // The time at the pause, later compared with the saved file's length.
    const double kept = recorder.currentTime();
    // A second interruption while already paused is not reported again.
    device.interruptInput();
    EXPECT_EQ(interruptions, 1);

    // stop after an interruption reports success and saves what was heard.
    recorder.stop();
    EXPECT_EQ(finished, std::vector<bool>{true});
    AudioFormat read;
    QByteArray samples;
    ASSERT_TRUE(WavFile::read(path, &read, &samples));
    // Exact equality: the saved samples last exactly as long as currentTime read at the pause.
    EXPECT_EQ(double(samples.size()) / format.bytesPerSecond(), kept);
    // What was saved is the head of the input, unbroken.
    EXPECT_TRUE(samples == heard.left(samples.size()));
}

}  // namespace
