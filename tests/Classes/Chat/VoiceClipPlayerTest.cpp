// Playing a chat table's voice clips through the file audio backend: one clip at a time, a
// second tap stops it, a third plays it again, another clip takes over, and an unplayed clip
// becomes read.
#include "Classes/Chat/VoiceClipPlayer.h"

#include <QProcess>
#include <QTest>

#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageWriter.h"
#include "core/IXmppClient.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/FixedStoreSession.h"

namespace {

// Upper bound for waiting on a clip to stop playing. The clips played to their end here last 0.3 s
// and 2.4 s, so the limit only trips when playback never finishes.
constexpr int kWaitMilliseconds = 10000;

class VoiceClipPlayerTest : public ChatStoreTest {
  protected:
    // Builds a voice-message row (MessageType 2) whose MessageText is the path of a generated WAV
    // clip of the given length. Status defaults to 3, and the read-mark test passes
    // ChatMessageStatusReceived instead to get an unplayed clip.
    coredata::ManagedObjectPtr clip(const QString& name, double seconds, qint64 status = 3) {
        return message("13800000001@host", QDateTime::currentDateTimeUtc(),
                       {{"MessageType", 2},
                        {"MessageStatus", status},
                        {"MessageText", samples.clip(name, seconds)}});
    }
    // Reads back the WAV the file audio device wrote for its last playback and keeps only the
    // sample bytes. Tests compare these with the source clip.
    QByteArray played() const {
        audio::AudioFormat format;
        QByteArray data;
        audio::WavFile::read(device.lastPlaybackPath(), &format, &data);
        return data;
    }

    ChatSamples samples;
    // The device plays into files under the samples folder's "speaker" path rather than to a sound
    // card, and played() reads those files.
    audio::FileAudioDevice device{{}, samples.folder() + "/speaker"};
    mireval::test::FixedStoreSession storeSession;
    // Declaration order matters: writer needs storeSession, and player needs writer and device, so
    // both are built after the members they take.
    MessageWriter writer{*ixmppClient, folders, storeSession};
    VoiceClipPlayer player{writer, &device};
    int changes = 0;
};

TEST_F(VoiceClipPlayerTest, TapsPlayStopAndPlayAgainAndAnotherClipTakesOver) {
    // The handler counts notifications. In this test they go: first tap 1, stopping tap 2, replay
    // 3, switch to the second clip 4, stop() 5. A takeover therefore notifies once, not once for
    // the stop and once for the start.
    player.setChangeHandler([this] { ++changes; });
    const auto first = clip("first.wav", 30);
    const auto second = clip("second.wav", 30);

    EXPECT_TRUE(player.playVoice(first));
    EXPECT_TRUE(player.isPlaying(first));
    // Playback does not begin at zero. The next test shows it starts 0.1 s into the clip.
    EXPECT_GE(player.player()->currentTime(), VoiceClipPlayer::kStartSeconds);
    // Tapping the clip that is playing returns false and leaves nothing playing.
    EXPECT_FALSE(player.playVoice(first));
    EXPECT_EQ(player.playingMessage(), nullptr);
    EXPECT_TRUE(player.playVoice(first));
    EXPECT_TRUE(player.isPlaying(first));

    EXPECT_TRUE(player.playVoice(second));
    EXPECT_TRUE(player.isPlaying(second));
    EXPECT_FALSE(player.isPlaying(first));
    EXPECT_EQ(changes, 4);
    player.stop();
    EXPECT_EQ(player.playingMessage(), nullptr);
    EXPECT_EQ(changes, 5);
}

// A clip plays to its end from 0.1 s in, then nothing plays and the screen is told.
TEST_F(VoiceClipPlayerTest, AClipPlaysToItsEndFromATenthOfASecondIn) {
    // The trailing underscore keeps the name off the keyword short.
    const auto short_ = clip("short.wav", 0.3);
    audio::AudioFormat format;
    QByteArray samplesOfClip;
    ASSERT_TRUE(
        audio::WavFile::read(short_->value("MessageText").toString(), &format, &samplesOfClip));
    player.setChangeHandler([this] { ++changes; });
    ASSERT_TRUE(player.playVoice(short_));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.playingMessage() == nullptr; }, kWaitMilliseconds));
    // One notification when the clip starts and one when it reaches its end.
    EXPECT_EQ(changes, 2);
    // Byte offset of the 0.1 s start, counting two bytes per sample. For example, a 16000 Hz clip
    // gives 1600 samples × 2 = 3200 bytes skipped.
    const qsizetype skipped = qsizetype(format.sampleRate * 0.1) * 2;
    EXPECT_TRUE(played() == samplesOfClip.mid(skipped)) << "the speaker heard something else";
    // Tapped again after its end, it plays again.
    EXPECT_TRUE(player.playVoice(short_));
    EXPECT_TRUE(player.isPlaying(short_));
}

// A received clip is kept as the Speex in Ogg it came as: its bubble tells its length without
// decoding it, and a tap plays what Debian's speexdec makes of it.
TEST_F(VoiceClipPlayerTest, AReceivedSpeexClipShowsItsLengthAndPlaysDecoded) {
    const QString wav = samples.clip("spoken.wav", 2.4);
    const QString received = samples.folder() + "/received.ogg";
    const QString decoded = samples.folder() + "/speexdec.wav";
    // speexenc makes the received Ogg file. speexdec then decodes it separately, so the expected
    // bytes are the external decoder's output, which playback must match. Both tools must be
    // installed, and a nonzero exit fails the test.
    ASSERT_EQ(QProcess::execute("speexenc", {"--vbr", "--dtx", wav, received}), 0);
    ASSERT_EQ(QProcess::execute("speexdec", {received, decoded}), 0);
    audio::AudioFormat format;
    QByteArray expected;
    ASSERT_TRUE(audio::WavFile::read(decoded, &format, &expected));

    // The length is reported in whole seconds, giving 2 for the 2.4 s clip.
    EXPECT_EQ(VoiceMessageCell::clipSeconds(received), 2);
    const auto row = message("13800000001@host", QDateTime::currentDateTimeUtc(),
                             {{"MessageType", 2}, {"MessageStatus", 3}, {"MessageText", received}});
    ASSERT_TRUE(player.playVoice(row));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.playingMessage() == nullptr; }, kWaitMilliseconds));
    // The skip uses the decoded file's sample rate, not the source WAV's rate.
    const qsizetype skipped = qsizetype(format.sampleRate * 0.1) * 2;
    EXPECT_TRUE(played() == expected.mid(skipped)) << "the speaker heard something else";
}

TEST_F(VoiceClipPlayerTest, PlayingMarksAnUnplayedClipReadAndAMissingFilePlaysNothing) {
    const auto unplayed = clip("unplayed.wav", 5, ChatMessageStatusReceived);
    ASSERT_TRUE(player.playVoice(unplayed));
    EXPECT_EQ(unplayed->value("MessageStatus").toLongLong(), ChatMessageStatusRead);
    // The status change is saved at once, so the object context holds no pending changes
    // afterwards.
    EXPECT_FALSE(db().objectContext()->hasChanges()) << "the read mark is saved";

    // This row has no MessageStatus, and samples.missing names a path with no file behind it.
    const auto missing =
        message("13800000001@host", QDateTime::currentDateTimeUtc(),
                {{"MessageType", 2}, {"MessageText", samples.missing("gone.wav")}});
    EXPECT_FALSE(player.playVoice(missing));
    EXPECT_EQ(player.playingMessage(), nullptr)
        << "no bubble animates for a clip that is not there";
}

}  // namespace
