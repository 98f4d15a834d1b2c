// The parts under the call screens: the byte ring of the playback thread, the call tones and the
// bridge that hands the core's call events to the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <optional>
#include <vector>

#include "Classes/Bridges/AudioHandler.h"
#include "Classes/Bridges/CallEventReceiver.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Calls/Audio/MMCircularBuffer.h"
#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "Classes/Calls/Audio/SystemSoundManagerDelegate.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/Vibration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/window/WindowDriver.h"

namespace {

QByteArray bytes(const char* text) {
    return QByteArray(text);
}

// What a ring of 8 bytes holds after each step, and what a get returns.
TEST(MMCircularBufferTest, HoldsAtMostOneByteLessThanItsSizeAndWrapsBothWays) {
    MMCircularBuffer ring(8);
    char out[16] = {};
    qsizetype copied = 0;
    EXPECT_TRUE(ring.empty());
    EXPECT_FALSE(ring.getData(out, 4, &copied)) << "nothing held";
    EXPECT_EQ(copied, 0);

    ASSERT_TRUE(ring.putData("abcde", 5));
    EXPECT_EQ(ring.length(), 5);
    // More than is held: only what is held comes out.
    ASSERT_TRUE(ring.getData(out, 7, &copied));
    EXPECT_EQ(QByteArray(out, copied), bytes("abcde"));
    EXPECT_TRUE(ring.empty());

    // front and rear at 5: a put of 5 wraps past the end, and so does the get.
    ASSERT_TRUE(ring.putData("fghij", 5));
    EXPECT_EQ(ring.length(), 5);
    ASSERT_TRUE(ring.getData(out, 5, &copied));
    EXPECT_EQ(QByteArray(out, copied), bytes("fghij"));

    // 4 held + 4 new reach the size: the ring empties before it takes the new ones.
    ASSERT_TRUE(ring.putData("klmn", 4));
    EXPECT_TRUE(ring.full(4));
    EXPECT_FALSE(ring.full(3));
    ASSERT_TRUE(ring.putData("opqr", 4));
    EXPECT_EQ(ring.length(), 4);
    ASSERT_TRUE(ring.getData(out, 8, &copied));
    EXPECT_EQ(QByteArray(out, copied), bytes("opqr"));

    // What can never be held is refused and leaves the ring as it was.
    ASSERT_TRUE(ring.putData("st", 2));
    EXPECT_FALSE(ring.putData("0123456789", 8));
    EXPECT_FALSE(ring.putData(nullptr, 2));
    EXPECT_FALSE(ring.putData("x", 0));
    EXPECT_EQ(ring.length(), 2);
    ring.reset();
    EXPECT_TRUE(ring.empty());

    MMCircularBuffer none(0);
    EXPECT_TRUE(none.full(0));
    EXPECT_FALSE(none.putData("a", 1));
    EXPECT_FALSE(none.getData(out, 1));
}

class ToneTimeout : public SystemSoundManagerDelegate {
  public:
    void revCallToneTimeout() override { ++timeouts; }
    int timeouts = 0;
};

class SystemSoundManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        audio::Vibration::setHandler([this] { ++vibrations; });
    }
    void TearDown() override { audio::Vibration::setHandler({}); }

    QTemporaryDir folder;
    audio::FileAudioDevice speaker{QString(), folder.path()};
    ToneTimeout delegate;
    int vibrations = 0;
};

TEST_F(SystemSoundManagerTest, NoAnswerInTimeStopsTheDiallingToneAndTellsTheDelegateOnce) {
    SystemSoundManager sounds(&speaker, 0.2);
    sounds.setDelegate(&delegate);
    sounds.diallingToneSoundStart(true);
    EXPECT_TRUE(sounds.isKeepDiallingSound());
    EXPECT_TRUE(sounds.answerTimeoutArmed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.timeouts > 0; }));
    EXPECT_FALSE(sounds.isKeepDiallingSound());
    // No timer is left to tell it again.
    EXPECT_FALSE(sounds.answerTimeoutArmed());
    EXPECT_EQ(delegate.timeouts, 1);
    // A stopped tone is released: starting it again plays nothing and arms nothing.
    sounds.diallingToneSoundStart(true);
    EXPECT_FALSE(sounds.isKeepDiallingSound());
}

TEST_F(SystemSoundManagerTest, StoppingTheDiallingToneCancelsTheTimeout) {
    SystemSoundManager sounds(&speaker, 0.2);
    sounds.setDelegate(&delegate);
    sounds.diallingToneSoundStart(true);
    sounds.diallingToneSoundStart(false);
    EXPECT_FALSE(sounds.answerTimeoutArmed());
    // A longer time-out started with it is the only one the delegate hears.
    SystemSoundManager later(&speaker, 0.4);
    later.setDelegate(&delegate);
    later.diallingToneSoundStart(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.isKeepDiallingSound(); }));
    EXPECT_EQ(delegate.timeouts, 1);
}

TEST_F(SystemSoundManagerTest, TheRingVibratesOnceThenRepeatsUntilStopped) {
    SystemSoundManager sounds(&speaker);
    sounds.revCallSoundStart(true);
    EXPECT_EQ(vibrations, 1);
    // One round of the ring lasts under 3 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounds.ringRounds() >= 2; }, 8000));
    EXPECT_EQ(vibrations, 1);
    sounds.revCallSoundStart(false);
    EXPECT_FALSE(sounds.isKeepRevCallTone());
    const int rounds = sounds.ringRounds();
    sounds.revCallSoundStart(true);
    EXPECT_EQ(sounds.ringRounds(), rounds) << "a stopped ring is not heard again";
}

// Records what reaches the call screen.
class Receiver : public CallEventReceiver {
  public:
    void isCallingRequest(const QString& p) override { events << "is-calling " + p; }
    void revUserOffline(const QString& p) override { events << "offline " + p; }
    void illegalUserCallBack(const QString& n) override { events << "illegal " + n; }
    void lowerVersionCallBack(const QString& n) override { events << "too-old " + n; }
    void revAudioRequestAccepted(const QString& p, int rate, int channels) override {
        events << QString("accepted %1 %2 %3").arg(p).arg(rate).arg(channels);
    }
    void revDeclineAudioRequest(const QString& p, int reason) override {
        events << QString("declined %1 %2").arg(p).arg(reason);
    }
    void voiceHangupCallBack(const QString& p) override { events << "hang-up " + p; }
    void revVoiceGetReady(const QString& p) override { events << "voice-ready " + p; }
    void voiceDataCallBack(const QString& tag, const QByteArray& samples) override {
        events << QString("voice %1 %2").arg(tag).arg(samples.size());
    }
    void callFailed(int reason) override { events << QString("failed %1").arg(reason); }
    QStringList events;
};

void raiseEveryForwardedEvent(AudioHandler& bridge) {
    bridge.OnIsCallingRequest("139");
    bridge.OnPeerOffline("p@d");
    bridge.OnIllegalUser("139");
    bridge.OnPeerVersionTooLow("139");
    bridge.OnCallAccepted("p@d/mv", 8000, 1);
    bridge.OnCallDeclined("p@d/mv", 1);
    bridge.OnHangUp("p@d/mv");
    bridge.OnVoiceReady("p@d/mv");
    const char pcm[4] = {1, 2, 3, 4};
    bridge.OnVoiceData("p@d/mv", pcm, 4);
    bridge.OnVoiceData("p@d/mv", nullptr, 4);
    bridge.OnCallFailed(2);
}

TEST(AudioHandlerTest, EventsReachTheInstalledScreenAndNowhereWithoutOne) {
    AudioHandler bridge;
    raiseEveryForwardedEvent(bridge);  // no screen: nothing happens
    Receiver screen;
    bridge.setReceiver(&screen);
    raiseEveryForwardedEvent(bridge);
    EXPECT_EQ(screen.events,
              (QStringList{"is-calling 139", "offline p@d", "illegal 139", "too-old 139",
                           "accepted p@d/mv 8000 1", "declined p@d/mv 1", "hang-up p@d/mv",
                           "voice-ready p@d/mv", "voice p@d/mv 4", "failed 2"}));
    bridge.setReceiver(nullptr);
    raiseEveryForwardedEvent(bridge);
    EXPECT_EQ(screen.events.size(), 10);
}

TEST(AudioHandlerTest, ACallRequestIsPostedAndItsStampDatesLaterMissedCalls) {
    AudioHandler bridge;
    std::vector<std::pair<QString, std::optional<QDateTime>>> missed;
    bridge.setMissedCallSink([&](const QString& number, const std::optional<QDateTime>& start) {
        missed.emplace_back(number, start);
    });
    std::vector<QVariantMap> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        AudioRequestNotification, nullptr,
        [&](const foundation::Notification& note) { posted.push_back(note.userInfo); });

    // A live request: no stamp is posted or kept; a missed call then has no start time.
    bridge.OnCallRequest("a@d", 8000, 1, nullptr);
    bridge.OnMissedCall("139");
    // A request the server kept: its stamp goes with it and dates later missed calls.
    bridge.OnCallRequest("b@d", 16000, 2, "20260102T03:04:05");
    bridge.OnMissedCall("138");
    // An unreadable stamp dates a missed call now.
    bridge.OnCallRequest("c@d", 8000, 1, "yesterday");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    bridge.OnMissedCall("137");
    center.removeObserver(token);

    ASSERT_EQ(posted.size(), 3U);
    EXPECT_EQ(
        posted[0],
        (QVariantMap{{NoteKey::jidFrom, "a@d"}, {NoteKey::Srate, 8000}, {NoteKey::Channel, 1}}));
    EXPECT_EQ(posted[1].value(NoteKey::timeStamp), "20260102T03:04:05");
    EXPECT_EQ(posted[1].value(NoteKey::Srate), 16000);
    ASSERT_EQ(missed.size(), 3U);
    EXPECT_EQ(missed[0].first, "139");
    EXPECT_FALSE(missed[0].second.has_value());
    ASSERT_TRUE(missed[1].second.has_value());
    EXPECT_EQ(*missed[1].second, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    ASSERT_TRUE(missed[2].second.has_value());
    EXPECT_GE(*missed[2].second, before);
}

}  // namespace
