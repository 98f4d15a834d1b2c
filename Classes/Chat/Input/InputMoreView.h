#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/uikit/View.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>

namespace audio {
class AudioRecorder;
}
namespace foundation {
class Timer;
}
namespace uikit {
class Button;
class Label;
}  // namespace uikit
class InputMoreViewDelegate;
#include "Classes/Widgets/RecordVoiceIcon.h"

// The panel under the chat input: a strip of buttons (back to the keyboard, camera, photo
// library and, where enabled, a nudge) over a press-to-talk area. Holding the talk button
// records a voice clip into the voice folder it is given; releasing sends it unless it is too
// short, releasing after sliding off the button cancels it.
class InputMoreView : public uikit::View {
    Q_OBJECT

  public:
    // Recordings this long or shorter are not sent.
    static constexpr double ShortestClipSeconds = 0.36;

    InputMoreView(const QRectF& frame, bool enabledVibrate, QString voiceFolder,
                  uikit::View* superview = nullptr);
    ~InputMoreView() override;

    // Not owned.
    void setDelegate(InputMoreViewDelegate* delegate) { delegate_ = delegate; }

    uikit::Button* returnTextInputButton() const { return returnTextInput_; }
    uikit::Button* cameraButton() const { return selectCamera_; }
    uikit::Button* photoLibraryButton() const { return selectPhotoLibrary_; }
    // None without the nudge.
    uikit::Button* vibrateButton() const { return sendVibrate_; }
    uikit::Button* voiceButton() const { return voiceButton_; }
    uikit::Label* timeText() const { return timeText_; }
    // Shown over the window while the talk button is held (made on the first press).
    RecordVoiceIcon* recordIcon() const { return recordIcon_; }
    // The recording under way, if any.
    audio::AudioRecorder* audioRecorder() const { return recorder_.get(); }
    // Name of the latest recording's file.
    QString fileName() const { return fileName_; }

    // The recording format of a "VoiceQualityLevel": 0 8000 Hz mono, 1 to 3 stereo at 16000,
    // 32000 and 48000 Hz; other levels keep the recorder's default (8000 Hz mono).
    static audio::AudioFormat formatForQuality(qint64 level);

  private:
    void addStripButtons(bool enabledVibrate);
    uikit::Button* stripButton(int index, double width, const QString& image,
                               const QString& pressedImage, void (InputMoreView::*action)());
    void addTalkArea();
    void dropRecorder();
    void recordVioce();
    void sendVioce();
    void recordVioceCancel();
    void replaceRecordIcon();
    void resetRecordIcon();
    void recordTime();
    void stopRecording();
    void showRecordIcon();
    void recorderFinished(bool successfully);
    void recorderInterrupted();
    void returnTextInputView();
    void selectCamera();
    void selectImage();
    void sendVibrateClicked();

    InputMoreViewDelegate* delegate_ = nullptr;
    uikit::Button* returnTextInput_ = nullptr;
    uikit::Button* selectCamera_ = nullptr;
    uikit::Button* selectPhotoLibrary_ = nullptr;
    uikit::Button* sendVibrate_ = nullptr;
    uikit::Button* voiceButton_ = nullptr;
    uikit::Label* timeText_ = nullptr;
    QPointer<RecordVoiceIcon> recordIcon_;
    std::unique_ptr<foundation::Timer> timer_;
    std::unique_ptr<audio::AudioRecorder> recorder_;
    int seconds_ = 0;
    qint64 voiceQuality_ = 0;
    QString fileName_;
    QString voiceFolder_;
    QDateTime lastRecordTime_;
};
