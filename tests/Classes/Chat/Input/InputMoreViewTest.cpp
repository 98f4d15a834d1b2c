/*
 * Drives the chat screen's press-to-talk panel through simulated touches and control events, and
 * checks what it records, shows and reports. A WAV file of tone serves as the microphone and the
 * clock is held by the test. MorePanel builds each panel over a fresh temporary folder. Tests
 * press, hold until the recorder has heard enough, then end the touch one way or another.
 * RecordingDelegate captures every callback so the call order, finished file names and status
 * values can be compared. Screenshots are saved at chosen moments, and two helpers measure text
 * contrast in a grabbed image.
 */
#include <gtest/gtest.h>

#include "Classes/Widgets/RecordVoiceIcon.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/Input/InputMoreViewDelegate.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "tests/platform/audio/AudioTestClip.h"
#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

// Logs each callback in arrival order instead of acting on it. Button actions go to calls and
// finished clips to completed. The tests expect status 1 on each press, followed by 2 only when a
// touch ends without a clip being sent.
struct RecordingDelegate : InputMoreViewDelegate {
    void sendVibrate() override { calls << "sendVibrate"; }
    void showCamera() override { calls << "showCamera"; }
    void showPhotoLibrary() override { calls << "showPhotoLibrary"; }
    void backToMainButton() override { calls << "backToMainButton"; }
    void recordVioceComplete(const QString& fileName) override { completed << fileName; }
    void sendRecordStatus(int status) override { statuses.push_back(status); }

    QStringList calls;
    QStringList completed;
    std::vector<int> statuses;
};

// The more panel at the bottom of a chat screen, with the microphone a WAV file of two seconds
// of tone, the user's folder a fresh one and the clock held by the test.
struct MorePanel {
    // Everything here is set before the panel is built, so it starts with the test's audio device,
    // quality level and clock.
    explicit MorePanel(int quality = 0, bool vibrate = true) {
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        format = InputMoreView::formatForQuality(quality);
        // Keeps the exact samples written to mic.wav, so a recorded clip can be checked as a
        // prefix of them.
        microphone = mireval::test::toneSamples(format, 2.0);
        EXPECT_TRUE(audio::WavFile::write(folder.filePath("mic.wav"), format, microphone));
        audio::AudioDevice::setCurrent(
            std::make_unique<audio::FileAudioDevice>(folder.filePath("mic.wav"), QString()));
        foundation::UserDefaults::standardUserDefaults().setObject("VoiceQualityLevel", quality);
        // The clock reads `now` through `this`, so a test moves time only by assigning to `now`.
        // Holding the button for real time never changes it.
        foundation::Clock::setSource([this] { return now; });
        host.resize(320, 480);
        host.setBackgroundColor(QColor(235, 235, 235));
        // A height of 169 at y 311 puts the panel's bottom edge on the host's 480-pixel bottom.
        panel = new InputMoreView(QRectF(0, 311, 320, 169), vibrate,
                                  QDir(folder.path()).filePath("VoiceFolder"), &host);
        panel->setDelegate(&delegate);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    ~MorePanel() {
        // Resets the global clock and audio device so the next test does not inherit them. This
        // runs before any member is destroyed, including the folder holding mic.wav.
        foundation::Clock::setSource({});
        audio::AudioDevice::setCurrent(nullptr);
    }
    uikit::Button* talk() const { return panel->voiceButton(); }
    void press() { QTest::mousePress(talk(), Qt::LeftButton, {}, QPoint(160, 60)); }
    // Holds the talk button until the recorder has heard `seconds` of sound.
    void hold(double seconds) {
        // ASSERT in a void helper only returns from hold, and the calling test carries on as
        // failed. The wait polls for up to 10 seconds of real time.
        ASSERT_NE(panel->audioRecorder(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return panel->audioRecorder()->currentTime() >= seconds; }, 10000));
    }
    void release() { QTest::mouseRelease(talk(), Qt::LeftButton, {}, QPoint(160, 60)); }
    QString clipPath(const QString& fileName) const {
        return QDir(folder.filePath("VoiceFolder")).filePath(fileName);
    }
    void save(const QString& name) {
        EXPECT_TRUE(mireval::test::screenshotShows(&host, name, {panel}));
    }

    QTemporaryDir folder;
    audio::AudioFormat format;
    QByteArray microphone;
    // The clip name the tests expect is this time written as digits down to the millisecond,
    // followed by .wav.
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(5, 30, 0, 250));
    // Outlives the panel: closing the window cancels a touch still held.
    RecordingDelegate delegate;
    uikit::View host;
    InputMoreView* panel = nullptr;
};

// WCAG's contrast ratio of two colours: 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            // Each sRGB channel is linearised: values up to 0.03928 are scaled linearly, larger
            // ones go through the 2.4 power curve.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    double lighter = std::max(luminance(a), luminance(b));
    double darker = std::min(luminance(a), luminance(b));
    // The 0.05 terms keep black from dividing by zero: black on white gives (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour most pixels of `area` have: the ground a text is drawn on.
QColor commonestColour(const QImage& image, const QRect& area) {
    // The map is ordered, so on a tie max_element keeps the first, lowest QRgb value. QRect's
    // right() and bottom() are inclusive, so the loops cover exactly the area. The area must not
    // be empty; the contrast test asserts that before calling.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
}

// `sent` says whether the delegate should receive the clip once the touch ends.
struct TalkCase {
    const char* name;
    double heldSeconds;  // 0: released at once
    bool slidOff;        // the finger left the button before it was lifted
    unsigned ending;     // the control event that ends the touch
    bool sent;
};

class PressToTalk : public ::testing::TestWithParam<TalkCase> {};

// Each case presses, optionally holds and slides off, ends the touch its own way, then checks the
// recorder is gone, the icon is hidden, the time is reset and the file on disk.
TEST_P(PressToTalk, LongEnoughPressSendsTheClipAndAnyOtherEndingCancelsIt) {
    const TalkCase& c = GetParam();
    MorePanel more;
    more.press();
    ASSERT_TRUE(more.panel->recordIcon() && more.panel->recordIcon()->isVisible());
    EXPECT_EQ(more.panel->recordIcon()->title(), foundation::localized("RecordVoiceStart"));
    // Status 1 arrives at the press itself, before any sound is heard.
    EXPECT_EQ(more.delegate.statuses, std::vector<int>{1});
    if (c.heldSeconds > 0) {
        more.hold(c.heldSeconds);
    }
    if (c.slidOff) {
        more.talk()->sendActionsForControlEvents(uikit::ControlEventTouchDragExit);
        EXPECT_EQ(more.panel->recordIcon()->title(), foundation::localized("RecordVoiceCancel"));
        EXPECT_EQ(more.panel->recordIcon()->detailTitle(), QString());
    }
    more.save(QStringLiteral("input-more-%1-held").arg(QString::fromLatin1(c.name)));
    // TouchUpInside goes through a real mouse release; other endings are fired straight at the
    // button's actions.
    if (c.ending == uikit::ControlEventTouchUpInside) {
        more.release();
    } else {
        more.talk()->sendActionsForControlEvents(c.ending);
    }

    EXPECT_EQ(more.panel->audioRecorder(), nullptr);
    EXPECT_FALSE(more.panel->recordIcon()->isVisible());
    EXPECT_EQ(more.panel->timeText()->text(), "00:00");
    QString fileName = more.panel->fileName();
    // This name is the same in every case, because nothing moves the held clock during the press.
    EXPECT_EQ(fileName, "20261213053000250.wav");
    // The file stays on disk whether or not the clip is sent.
    audio::AudioFormat recorded;
    QByteArray samples;
    ASSERT_TRUE(audio::WavFile::read(more.clipPath(fileName), &recorded, &samples));
    EXPECT_EQ(recorded, more.format);
    EXPECT_TRUE(more.microphone.startsWith(samples)) << "the clip is what the microphone heard";
    if (c.sent) {
        EXPECT_EQ(more.delegate.completed, QStringList{fileName});
        EXPECT_EQ(more.delegate.statuses, std::vector<int>{1});
        // More than 0.36 seconds' worth of bytes, a margin below the 0.4 seconds held.
        EXPECT_GT(samples.size(), more.format.bytesPerSecond() * 36 / 100);
    } else {
        EXPECT_TRUE(more.delegate.completed.isEmpty());
        EXPECT_EQ(more.delegate.statuses, (std::vector<int>{1, 2}));
    }
    more.save(QStringLiteral("input-more-%1-ended").arg(QString::fromLatin1(c.name)));
}

// touch_cancelled still sends its clip after 0.4 seconds, while slid_off ends with TouchUpOutside
// and sends nothing. too_short is released with no hold and also sends nothing. The name lambda
// turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    InputMore, PressToTalk,
    ::testing::Values(TalkCase{"released", 0.4, false, uikit::ControlEventTouchUpInside, true},
                      TalkCase{"too_short", 0, false, uikit::ControlEventTouchUpInside, false},
                      TalkCase{"touch_cancelled", 0.4, false, uikit::ControlEventTouchCancel, true},
                      TalkCase{"slid_off", 0.4, true, uikit::ControlEventTouchUpOutside, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputMore, SlidingBackOntoTheButtonRestoresTheRecordingIcon) {
    MorePanel more;
    more.press();
    more.talk()->sendActionsForControlEvents(uikit::ControlEventTouchDragExit);
    more.talk()->sendActionsForControlEvents(uikit::ControlEventTouchDragEnter);
    EXPECT_EQ(more.panel->recordIcon()->title(), foundation::localized("RecordVoiceStart"));
    EXPECT_EQ(more.panel->recordIcon()->detailTitle(), foundation::localized("RecordVoiceAlert"));
    more.release();
}

// The held clock counts from the last recording that started. 900 ms later, a press shows the icon
// but starts no recorder, and its release adds a 2. Another 200 ms makes 1100 ms, so a second clip
// is made, its name ending 01350 instead of 00250.
TEST(InputMore, PressWithinASecondOfTheLastStartRecordsNothing) {
    MorePanel more;
    more.press();
    more.hold(0.4);
    more.release();
    ASSERT_EQ(more.delegate.completed.size(), 1);

    more.now = more.now.addMSecs(900);
    more.press();
    EXPECT_EQ(more.panel->audioRecorder(), nullptr);
    EXPECT_TRUE(more.panel->recordIcon()->isVisible());
    more.release();
    EXPECT_EQ(more.delegate.completed.size(), 1);
    EXPECT_EQ(more.delegate.statuses, (std::vector<int>{1, 1, 2}));

    more.now = more.now.addMSecs(200);
    more.press();
    more.hold(0.4);
    more.release();
    EXPECT_EQ(more.delegate.completed,
              (QStringList{"20261213053000250.wav", "20261213053001350.wav"}));
}

TEST(InputMore, InterruptedRecordingIsSentWithWhatWasHeardWhenReleased) {
    MorePanel more;
    more.press();
    more.hold(0.4);
    // The cast holds because the fixture installed a FileAudioDevice.
    auto& device = static_cast<audio::FileAudioDevice&>(audio::AudioDevice::current());
    device.interruptInput();
    ASSERT_NE(more.panel->audioRecorder(), nullptr);
    EXPECT_FALSE(more.panel->audioRecorder()->isRecording());
    EXPECT_FALSE(more.panel->recordIcon()->isVisible());
    more.release();
    EXPECT_EQ(more.delegate.completed, QStringList{"20261213053000250.wav"});
    audio::AudioFormat recorded;
    QByteArray samples;
    ASSERT_TRUE(audio::WavFile::read(more.clipPath("20261213053000250.wav"), &recorded, &samples));
    // At least 0.4 seconds of bytes, since hold waited for that much before the interruption.
    EXPECT_GE(samples.size(), more.format.bytesPerSecond() * 4 / 10);
    EXPECT_TRUE(more.microphone.startsWith(samples));
}

// Quality 7 gives the same 8000 Hz mono format as level 0.
TEST(InputMore, QualityLevelChoosesTheRecordingRateAndChannels) {
    struct Level {
        int quality;
        audio::AudioFormat format;
    };
    for (const Level& level : {Level{0, {8000, 1}}, Level{1, {16000, 2}}, Level{2, {32000, 2}},
                               Level{3, {48000, 2}}, Level{7, {8000, 1}}}) {
        MorePanel more(level.quality);
        ASSERT_EQ(more.format, level.format) << level.quality;
        more.press();
        more.hold(0.05);
        // TouchUpOutside sends nothing, yet the file is still read: the clip stays on disk either
        // way.
        more.talk()->sendActionsForControlEvents(uikit::ControlEventTouchUpOutside);
        audio::AudioFormat recorded;
        QByteArray samples;
        ASSERT_TRUE(
            audio::WavFile::read(more.clipPath(more.panel->fileName()), &recorded, &samples));
        EXPECT_EQ(recorded, level.format) << level.quality;
    }
}

TEST(InputMore, StripButtonsTellTheChatAndTheNudgeOnlyWhereEnabled) {
    struct Strip {
        bool vibrate;
        double width;
    };
    // With the nudge button there are four buttons 67 wide; without it, three 76 wide. Button i
    // sits at x = i × width, so the camera is at 67 or 76.
    for (const Strip& strip : {Strip{true, 67}, Strip{false, 76}}) {
        MorePanel more(0, strip.vibrate);
        std::vector<uikit::Button*> buttons{more.panel->returnTextInputButton(),
                                            more.panel->cameraButton(),
                                            more.panel->photoLibraryButton()};
        if (strip.vibrate) {
            buttons.push_back(more.panel->vibrateButton());
        } else {
            EXPECT_EQ(more.panel->vibrateButton(), nullptr);
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->frame(), QRectF(i * strip.width, 0, strip.width, 45));
            buttons[i]->sendActionsForControlEvents(uikit::ControlEventTouchUpInside);
        }
        QStringList expected{"backToMainButton", "showCamera", "showPhotoLibrary"};
        if (strip.vibrate) {
            expected << "sendVibrate";
        }
        // Buttons are fired in strip order, so the delegate's calls must match that order exactly.
        EXPECT_EQ(more.delegate.calls, expected);
        more.save(strip.vibrate ? "input-more-panel" : "input-more-panel-room");
    }
}

// Every button shows what it does: the strip its symbols, each its own, lit while pressed, and
// the talk area its title.
TEST(InputMore, EveryButtonShowsItsArtworkOrTitle) {
    for (bool vibrate : {true, false}) {
        SCOPED_TRACE(vibrate ? "nudge" : "no nudge");
        MorePanel more(0, vibrate);
        std::vector<uikit::Button*> strip{more.panel->returnTextInputButton(),
                                          more.panel->cameraButton(),
                                          more.panel->photoLibraryButton()};
        if (vibrate) {
            strip.push_back(more.panel->vibrateButton());
        }
        std::set<qint64> artwork;
        for (uikit::Button* button : strip) {
            uikit::Image normal = button->imageForState(uikit::ControlStateNormal);
            ASSERT_FALSE(normal.isNull());
            EXPECT_FALSE(button->imageForState(uikit::ControlStateHighlighted).isNull());
            EXPECT_LE(normal.size().width(), button->width());
            // The set's size equals the strip's size only if each button's normal image has its
            // own cache key.
            artwork.insert(normal.qImage().cacheKey());
        }
        EXPECT_EQ(artwork.size(), strip.size());
        EXPECT_EQ(more.talk()->currentTitle(), foundation::localized("PressToTalk"));
        // Checks that localized returns a translation rather than echoing the key.
        EXPECT_NE(foundation::localized("PressToTalk"), QStringLiteral("PressToTalk"));
        EXPECT_FALSE(
            more.talk()->titleLabel()->frame().intersects(more.talk()->imageView()->frame()));
    }
}

// Texts stay readable on what is behind them: the recording indicator's white title over the
// chat, the recording time over the strip and the talk button's title.
TEST(InputMore, TextsContrastWithTheirGround) {
    MorePanel more;
    more.press();
    RecordVoiceIcon* icon = more.panel->recordIcon();
    ASSERT_NE(icon, nullptr);
    // Grabbed while the press is still held, so the recording icon is in the image.
    const QImage shown = more.host.grab().toImage();
    more.save("input-more-recording");
    // Moves a rect's top-left from the view's coordinates into the host's, keeping its size.
    auto inHost = [&](uikit::View* view, const QRectF& rect) {
        return QRect(view->mapTo(&more.host, rect.topLeft().toPoint()), rect.size().toSize());
    };
    struct Text {
        const char* name;
        QColor ink;
        QRect area;
    };
    const Text texts[] = {
        {"recording title", icon->titleColor(), inHost(icon, RecordVoiceIcon::TitleRect)},
        {"recording time", more.panel->timeText()->textColor(),
         inHost(more.panel->timeText(), more.panel->timeText()->bounds())},
        {"talk title", more.talk()->currentTitleColor(),
         inHost(more.talk(), more.talk()->titleLabel()->frame())},
    };
    for (const Text& text : texts) {
        SCOPED_TRACE(text.name);
        ASSERT_FALSE(text.area.isEmpty());
        // 4.5 is the WCAG minimum contrast for normal-size text.
        EXPECT_GE(contrastRatio(text.ink, commonestColour(shown, text.area)), 4.5);
    }
    more.release();
}

// Without a microphone the talk button still takes a press, which records nothing and ends
// at once (the window says why: tests/Classes/Window/RoomScreensTest.cpp).
TEST(InputMore, TheTalkButtonWithoutAMicrophoneRecordsNothing) {
    MorePanel more;
    // Replaces the device after the panel is built with one that has an empty input path. The
    // button stays enabled, but no recorder starts.
    audio::AudioDevice::setCurrent(std::make_unique<audio::FileAudioDevice>(QString(), QString()));
    EXPECT_TRUE(more.talk()->isEnabled());
    more.press();
    EXPECT_EQ(more.panel->audioRecorder(), nullptr);
    more.release();
    EXPECT_TRUE(more.delegate.completed.isEmpty());
}

}  // namespace
