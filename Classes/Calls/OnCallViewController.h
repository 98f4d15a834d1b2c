#pragma once

#include "Classes/Calls/Audio/SystemSoundManagerDelegate.h"
#include "Classes/Calls/CallViewController.h"

// The outgoing voice call: places the call when it loads, plays the dialling tone until the
// peer answers (at most the answer time-out, then it offers the ordinary phone call), follows
// the call to its end and dismisses itself. Tells a peer that is offline, busy, too old or no
// user of the service.
class OnCallViewController : public CallViewController, public SystemSoundManagerDelegate {
    Q_OBJECT

  public:
    explicit OnCallViewController(CallServices services, QObject* parent = nullptr);

    void callAccepted(uikit::Control* sender) override;
    void callCanceled(uikit::Control* sender) override;
    void revAudioRequestAccepted(const QString& peer, int sampleRate, int channels) override;
    void voiceHangupCallBack(const QString& peer) override;
    void revDeclineAudioRequest(const QString& peer, int reason) override;
    void revUserOffline(const QString& peer) override;
    void lowerVersionCallBack(const QString& number) override;
    void illegalUserCallBack(const QString& number) override;
    void isCallingRequest(const QString& number) override;
    void revHomeExit() override;
    void revCallToneTimeout() override;

  protected:
    void viewDidLoad() override;
    void stopTone() override;
    void dismissCallView() override;
};
