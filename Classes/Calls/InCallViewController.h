#pragma once

#include "Classes/Calls/CallViewController.h"

// The incoming voice call: rings until the user answers or declines, follows the call to its
// end and asks the hub to take it off the window.
class InCallViewController : public CallViewController {
    Q_OBJECT

  public:
    explicit InCallViewController(CallServices services, QObject* parent = nullptr);

    void callAccepted(uikit::Control* sender) override;
    void callCanceled(uikit::Control* sender) override;
    void revAudioRequestAccepted(const QString& peer, int sampleRate, int channels) override;
    void voiceHangupCallBack(const QString& peer) override;
    void revDeclineAudioRequest(const QString& peer, int reason) override;
    void revUserOffline(const QString& peer) override;
    void revHomeExit() override;

  protected:
    void viewDidLoad() override;
    void stopTone() override;
    void dismissCallView() override;
};
