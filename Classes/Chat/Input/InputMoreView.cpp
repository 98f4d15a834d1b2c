/*
 * Lays out the panel that opens from the chat input's more button: a strip of buttons for going
 * back to text, the camera, the photo library and, where enabled, a vibrate, then a large
 * press-to-talk button. Holding the talk button records a WAV file into the voice folder, shows a
 * floating record icon and counts the seconds in the strip's label. Releasing sends the clip's
 * file name to the delegate if it is long enough, and dragging out and releasing cancels. An
 * interruption pauses the recorder and keeps it, so the next press continues the same file. Each
 * strip button drops such a leftover recorder before it acts.
 */
#include "Classes/Chat/Input/InputMoreView.h"

#include "Classes/Widgets/RecordVoiceIcon.h"
#include "Classes/Widgets/SoundDeviceAlert.h"
#include "Classes/Chat/Input/InputMoreViewDelegate.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

#include <QDir>
#include <QFont>

namespace {

constexpr double StripHeight = 45;
constexpr QRectF TalkArea{0, 44, 320, 125};

// The view the record icon goes over: the key window, else the panel's outermost view.
uikit::View* iconHost(uikit::View* panel) {
    // The icon is placed on the window when there is one, so it floats above the whole screen and
    // not only above the panel.
    if (uikit::Window* window = uikit::Window::keyWindow()) {
        return window;
    }
    uikit::View* outermost = panel;
    while (outermost->superview()) {
        outermost = outermost->superview();
    }
    return outermost;
}

}  // namespace

InputMoreView::InputMoreView(const QRectF& frame, bool enabledVibrate, QString voiceFolder,
                             uikit::View* superview)
    : uikit::View(frame, superview), voiceFolder_(std::move(voiceFolder)) {
    auto* strip = new uikit::ImageView(QRectF(0, 0, 320, StripHeight), this);
    strip->setImage(
        uikit::Image::named(enabledVibrate ? "chatting_function_bg.png" : "groupfuntion_bg.png"));
    addStripButtons(enabledVibrate);
    addTalkArea();
    timeText_ = new uikit::Label(QRectF(274, 12, 46, 22), this);
    timeText_->setFont(uikit::Font::fontWithName(QStringLiteral("DBLCDTempBlack"), 14));
    timeText_->setBackgroundColor(Qt::transparent);
    timeText_->setTextColor(QColor::fromRgbF(0.67F, 0.8F, 0.55F));
    timeText_->setText(QStringLiteral("00:00"));
    // The quality is read once here, so a later change of the setting reaches only panels made
    // after it.
    voiceQuality_ =
        foundation::UserDefaults::standardUserDefaults().integerForKey("VoiceQualityLevel");
}

InputMoreView::~InputMoreView() {
    if (timer_) {
        timer_->invalidate();
    }
    // The recorder's handlers capture this, so dropRecorder clears them before the recorder is
    // released.
    dropRecorder();
    // Later: the icon may be a sibling that the window is deleting along with this panel.
    if (recordIcon_) {
        recordIcon_->deleteLater();
    }
}

void InputMoreView::addStripButtons(bool enabledVibrate) {
    // Buttons sit side by side at index × width: with vibrate, four 67-point buttons end at 268,
    // before the time label at 274; without it, three 76-point buttons fill 228 points.
    double width = enabledVibrate ? 67 : 76;
    returnTextInput_ = stripButton(
        0, width, "chattingbutton_text.png",
        enabledVibrate ? "chattingbutton_text_press.png" : "groupchattingbutton_text_press.png",
        &InputMoreView::returnTextInputView);
    selectCamera_ = stripButton(
        1, width, "chattingbutton_photo.png",
        enabledVibrate ? "chattingbutton_photo_press.png" : "groupchattingbutton_photo_press.png",
        &InputMoreView::selectCamera);
    selectCamera_->setEnabled(uikit::ImagePickerController::isSourceTypeAvailable(
        uikit::ImagePickerController::SourceType::Camera));
    selectPhotoLibrary_ = stripButton(
        2, width, "chattingbutton_image.png",
        enabledVibrate ? "chattingbutton_image_press.png" : "groupchattingbutton_photo_image.png",
        &InputMoreView::selectImage);
    if (enabledVibrate) {
        sendVibrate_ =
            stripButton(3, width, "chattingbutton_vibrate.png", "chattingbutton_vibrate_press.png",
                        &InputMoreView::sendVibrateClicked);
    }
}

uikit::Button* InputMoreView::stripButton(int index, double width, const QString& image,
                                          const QString& pressedImage,
                                          void (InputMoreView::*action)()) {
    auto* button = new uikit::Button(QRectF(index * width, 0, width, StripHeight), this);
    button->setImage(uikit::Image::named(image));
    button->setImage(uikit::Image::named(pressedImage), uikit::ControlStateHighlighted);
    // Each strip button runs its member action through this one closure, after any leftover
    // recorder is gone.
    button->addAction(uikit::ControlEventTouchUpInside, [this, action](uikit::Control*) {
        // Leaving the talk area drops a recorder left over from an interruption.
        dropRecorder();
        (this->*action)();
    });
    return button;
}

void InputMoreView::addTalkArea() {
    auto* background = new uikit::ImageView(TalkArea, this);
    background->setImage(uikit::Image::named("presstospeak_btn_bg.png").stretchableImage(40, 0));
    voiceButton_ = new uikit::Button(TalkArea, this);
    voiceButton_->setImage(uikit::Image::named("presstospeak_button.png"));
    voiceButton_->setImage(uikit::Image::named("presstospeak_button_down.png"),
                           uikit::ControlStateHighlighted);
    voiceButton_->setTitle(foundation::localized("PressToTalk"));
    voiceButton_->setTitle(foundation::localized("ReleaseToSend"), uikit::ControlStateHighlighted);
    voiceButton_->setTitleColor(QColor(60, 60, 60));
    voiceButton_->setTitleEdgeInsets(QMarginsF(12, 0, 0, 0));
    voiceButton_->titleLabel()->setFont(uikit::Font::systemFont(17));
    voiceButton_->addAction(uikit::ControlEventTouchDown,
                            [this](uikit::Control*) { recordVioce(); });
    // A cancelled touch sends like a release inside, so a system cancel still delivers what was
    // recorded.
    voiceButton_->addAction(uikit::ControlEventTouchUpInside | uikit::ControlEventTouchCancel,
                            [this](uikit::Control*) { sendVioce(); });
    voiceButton_->addAction(uikit::ControlEventTouchUpOutside,
                            [this](uikit::Control*) { recordVioceCancel(); });
    // Dragging out shows the cancel look and dragging back in restores it; the recording goes on
    // in both cases.
    voiceButton_->addAction(uikit::ControlEventTouchDragExit,
                            [this](uikit::Control*) { replaceRecordIcon(); });
    voiceButton_->addAction(uikit::ControlEventTouchDragEnter,
                            [this](uikit::Control*) { resetRecordIcon(); });
}

audio::AudioFormat InputMoreView::formatForQuality(qint64 level) {
    // Levels 0 to 3 map to fixed formats; any other level gives a default-constructed format.
    switch (level) {
        case 0:
            return {8000, 1};
        case 1:
            return {16000, 2};
        case 2:
            return {32000, 2};
        case 3:
            return {48000, 2};
        default:
            return {};
    }
}

void InputMoreView::dropRecorder() {
    if (recorder_) {
        // Clearing the handlers first keeps a finishing or interrupted recorder from calling back
        // into the panel once it is dropped.
        recorder_->setFinishedHandler({});
        recorder_->setInterruptionHandler({});
        recorder_.reset();
    }
}

void InputMoreView::showRecordIcon() {
    // The icon is made on the first press and reused; each press puts it back in its start look
    // and on top of its siblings.
    if (!recordIcon_) {
        recordIcon_ = new RecordVoiceIcon(QRectF(98, 110, 125, 123), iconHost(this));
        recordIcon_->setBackgroundColor(Qt::transparent);
    }
    resetRecordIcon();
    recordIcon_->setHidden(false);
    recordIcon_->raise();
}

void InputMoreView::recordVioce() {
    showRecordIcon();
    if (delegate_) {
        delegate_->sendRecordStatus(InputMoreViewDelegate::RecordStarted);
    }
    QDateTime now = foundation::Clock::now();
    // A press within a second of the last start records nothing.
    if (lastRecordTime_.isValid() && lastRecordTime_.msecsTo(now) < 1000) {
        return;
    }
    lastRecordTime_ = now;
    // A recorder left paused by an interruption resumes here into its existing file, and fileName_
    // keeps that file's name.
    if (recorder_) {
        recorder_->record();
        return;
    }
    // The name is the start time down to milliseconds plus ".wav", and the folder is created on
    // demand before each new file.
    fileName_ = now.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QStringLiteral(".wav");
    QDir().mkpath(voiceFolder_);
    recorder_ = std::make_unique<audio::AudioRecorder>(QDir(voiceFolder_).filePath(fileName_),
                                                       formatForQuality(voiceQuality_));
    recorder_->setFinishedHandler([this](bool successfully) { recorderFinished(successfully); });
    recorder_->setInterruptionHandler([this] { recorderInterrupted(); });
    QString why;
    // Either step failing drops the recorder, so no timer starts and a release finds no recorder
    // and reports a duration of 0.
    if (!recorder_->prepareToRecord() || !recorder_->record(&why)) {
        dropRecorder();
        if (!why.isEmpty()) {
            // No microphone: the user hears why nothing is recorded, and the press ends here.
            recordIcon_->setHidden(true);
            if (delegate_)
                delegate_->sendRecordStatus(InputMoreViewDelegate::RecordCancelled);
            SoundDeviceAlert::show(SoundDeviceAlert::NoMicrophoneToRecord, why);
        }
        return;
    }
    // The timer drives recordTime, which counts one second for each tick.
    timer_ = std::make_unique<foundation::Timer>(1.0, true, [this] { recordTime(); });
}

void InputMoreView::recordTime() {
    // For example, 75 seconds shows as "01:15": 75 / 60 gives 1 and 75 % 60 gives 15, both padded
    // to two digits.
    ++seconds_;
    timeText_->setText(QStringLiteral("%1:%2")
                           .arg(seconds_ / 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds_ % 60, 2, 10, QLatin1Char('0')));
}

// Shared by send and cancel: the timer stops, the recorder stops and is released, the icon is
// hidden in its start look, and the counter goes back to 00:00.
void InputMoreView::stopRecording() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (recorder_) {
        recorder_->stop();
        dropRecorder();
    }
    if (recordIcon_) {
        resetRecordIcon();
        recordIcon_->setHidden(true);
    }
    timeText_->setText(QStringLiteral("00:00"));
    seconds_ = 0;
}

void InputMoreView::sendVioce() {
    // The length is read before stopRecording, which releases the recorder that knows it.
    double duration = recorder_ ? recorder_->currentTime() : 0;
    stopRecording();
    if (!delegate_) {
        return;
    }
    // A clip of at most ShortestClipSeconds is reported as cancelled and its file name is not
    // sent.
    if (duration > ShortestClipSeconds) {
        delegate_->recordVioceComplete(fileName_);
    } else {
        delegate_->sendRecordStatus(InputMoreViewDelegate::RecordCancelled);
    }
}

void InputMoreView::recordVioceCancel() {
    stopRecording();
    if (delegate_) {
        delegate_->sendRecordStatus(InputMoreViewDelegate::RecordCancelled);
    }
}

void InputMoreView::replaceRecordIcon() {
    if (!recordIcon_) {
        return;
    }
    recordIcon_->setTitle(foundation::localized("RecordVoiceCancel"));
    recordIcon_->setDetailTitle(QString());
    recordIcon_->setIcon(uikit::Image::named("presstostp_ico.png"));
}

void InputMoreView::resetRecordIcon() {
    if (!recordIcon_) {
        return;
    }
    recordIcon_->setTitle(foundation::localized("RecordVoiceStart"));
    recordIcon_->setDetailTitle(foundation::localized("RecordVoiceAlert"));
    recordIcon_->setIcon(uikit::Image::named("presstospeak_ico.png"));
}

void InputMoreView::recorderFinished(bool successfully) {
    // Only a failed finish is shown to the user, as an alert with one button; a successful finish
    // does nothing here.
    if (!successfully) {
        auto* alert = new uikit::AlertView(QStringLiteral("抱歉"), QStringLiteral("此次录音失败"),
                                           nullptr, QStringLiteral("确定"));
        alert->show();
    }
}

void InputMoreView::recorderInterrupted() {
    // The recorder stays, paused: the next press continues its file.
    if (recorder_) {
        recorder_->pause();
    }
    // seconds_ is not reset here, so the label keeps the count reached before the interruption.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (recordIcon_) {
        recordIcon_->setHidden(true);
    }
}

// These strip actions only forward to the delegate and do nothing when none is set.
void InputMoreView::returnTextInputView() {
    if (delegate_) {
        delegate_->backToMainButton();
    }
}

void InputMoreView::selectCamera() {
    if (delegate_) {
        delegate_->showCamera();
    }
}

void InputMoreView::selectImage() {
    if (delegate_) {
        delegate_->showPhotoLibrary();
    }
}

void InputMoreView::sendVibrateClicked() {
    if (delegate_) {
        delegate_->sendVibrate();
    }
}
