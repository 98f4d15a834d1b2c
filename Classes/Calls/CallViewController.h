#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>

#include "Classes/Bridges/CallEventReceiver.h"
#include "Classes/Calls/CallServices.h"
#include "Classes/Store/CallHistoryWriter.h"
#include "platform/uikit/ViewController.h"

class AudioInputThread;
class AudioOutputThread;
class SystemSoundManager;
namespace foundation {
class Timer;
}
namespace uikit {
class Button;
class Control;
class ImageView;
class Label;
class View;
}  // namespace uikit

// The common part of the two call screens: the full-window call view with the peer's picture,
// name, number and city, a notice strip, mute, speaker and ordinary-call buttons and the bottom
// bar with accept and hang-up; the peer looked up in the contact tables; the history row of
// the call; the voice threads while the call runs; the hang-up. The subclasses add dialling or
// ringing, the texts of each state and the closing. While loaded it is the only receiver of the
// call events.
class CallViewController : public uikit::ViewController, public CallEventReceiver {
    Q_OBJECT

  public:
    // Tag of the accept button when it opens an ordinary phone call.
    static constexpr int SystemCallTag = 100;
    // Layouts of the bottom bar.
    enum BottomLayout {
        InCallLayout = 0,      // hang-up only
        IncomingLayout = 1,    // accept and hang-up
        SystemCallLayout = 2,  // the accept button offers an ordinary call
        RedialLayout = 3,      // the same, titled "重新拨打"
        NotAUserLayout = 4,    // the notice "不是Mireval用户" and the ordinary call
    };

    explicit CallViewController(CallServices services, QObject* parent = nullptr);
    ~CallViewController() override;

    // Set before the view loads: YES for the incoming screen; the peer's full JID.
    bool isInCall() const { return isInCall_; }
    void setIsInCall(bool incoming) { isInCall_ = incoming; }
    QString phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(const QString& jid) { phoneNumber_ = jid; }

    // The peer's number: the JID without "@domain/mv"; empty when it has no such suffix.
    QString numberPart() const;
    // The number as the labels show it: masked in its middle for a user of the service who is
    // not in the address book.
    QString displayNumber(const QString& number) const;
    // The program's own IPv4 address towards the network, or "error" when it has none.
    static QString getIPAddress();

    int callStatus() const { return callStatus_; }
    bool isNeedHandup() const { return isNeedHandup_; }
    bool isMuteOn() const { return isMuteOn_; }
    bool isNeedUpdateVersion() const { return isNeedUpdateVersion_; }
    bool isCanUseSystemCall() const { return isCanUseSystemCall_; }
    bool isInMirCallContact() const { return isInMirCallContact_; }
    bool isInAddressBook() const { return isInAddressBook_; }
    // The history row as it will be saved.
    const CallHistoryWriter::Call& recentCall() const { return recentCall_; }
    SystemSoundManager* systemSoundManager() const { return systemSoundManager_.get(); }
    AudioInputThread* audioInputThread() const { return audioInputThread_.get(); }
    AudioOutputThread* audioOutputThread() const { return audioOutputThread_.get(); }

    // Buttons.
    virtual void callAccepted(uikit::Control* sender);
    virtual void callCanceled(uikit::Control* sender);
    void muteClicked();
    void speakerChanged() {}
    void createSystemPhoneCall();

    // Call events.
    void isCallingRequest(const QString&) override {}
    void revUserOffline(const QString&) override {}
    void illegalUserCallBack(const QString&) override {}
    void lowerVersionCallBack(const QString&) override {}
    void revAudioRequestAccepted(const QString&, int, int) override {}
    void revDeclineAudioRequest(const QString&, int) override {}
    void voiceHangupCallBack(const QString& peer) override;
    void revVoiceGetReady(const QString& peer) override;
    void voiceDataCallBack(const QString& tag, const QByteArray& samples) override;
    void callFailed(int reason) override;
    // The program left the foreground.
    virtual void revHomeExit() {}

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void turnOnIncallTip(bool on);
    void InCallViewsHidden(bool hidden);
    void resetBottomButtonsAndBackgroundFrame(int layout);
    void showNotice(const QString& text);
    // Says which of the microphone and the speaker the call goes on without.
    void showDeviceNotice(bool noMicrophone, bool noSpeaker);
    void hideNotice();
    // Stops the voice threads and the call clock.
    void stopAudio();
    // The end of the screen: the voice stops; once, the screen stops receiving events, the
    // history row is saved, no call screen is up any more, the screen's tone stops and the
    // screen leaves.
    void closeCallView();
    // The screen's own tone (ringing or dialling) stops.
    virtual void stopTone() = 0;
    // The screen leaves the window.
    virtual void dismissCallView() = 0;
    void setCallStatus(int status);
    // Opens the ordinary phone call to the number (nothing without one).
    void openSystemCall(const QString& failureMessage);
    // Whether the peer of a call event (a full or bare JID) is this screen's peer: a caller
    // turned away during this call may end its own request, never this call.
    bool isCallPeer(const QString& peer) const;
    void getCurrentInfoWithPhoneNumber(const QString& jid);

    CallServices services_;
    QString phoneNumber_;
    QString ipAddress_;
    bool isInCall_ = false;
    bool noMicrophone_ = false;
    bool noSpeaker_ = false;
    bool isNeedHandup_ = false;
    bool isMuteOn_ = false;
    bool isNeedUpdateVersion_ = false;
    bool isCanUseSystemCall_ = false;
    bool isInMirCallContact_ = false;
    bool isInAddressBook_ = false;
    bool closed_ = false;
    int callStatus_ = 0;
    CallHistoryWriter::Call recentCall_;
    QDateTime voiceStart_;
    std::unique_ptr<SystemSoundManager> systemSoundManager_;
    std::unique_ptr<AudioInputThread> audioInputThread_;
    std::unique_ptr<AudioOutputThread> audioOutputThread_;
    std::unique_ptr<foundation::Timer> sendVoiceTimer_;

    uikit::ImageView* tip_ = nullptr;
    uikit::ImageView* contactGravatar_ = nullptr;
    uikit::Label* contactLabel_ = nullptr;
    uikit::Label* phoneLabel_ = nullptr;
    uikit::Label* cityLabel_ = nullptr;
    uikit::Label* timeLabel_ = nullptr;
    uikit::ImageView* noticBackground_ = nullptr;
    uikit::Label* noticLabel_ = nullptr;
    uikit::ImageView* bottomButtonsBg_ = nullptr;
    uikit::Button* acceptCallButton_ = nullptr;
    uikit::Button* cancelButton_ = nullptr;
    uikit::Button* muteButton_ = nullptr;
    uikit::Button* speakerButton_ = nullptr;
    uikit::Button* gsmcallButton_ = nullptr;

  private:
    void showCallTime();
};
