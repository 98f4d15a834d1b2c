#pragma once

#include <QByteArray>
#include <QString>

#include "core/IJingleHandler.h"  // the reasons of a declined or failed call

// The call screen on top, as the call bridge reaches it: one message per call event of the
// core. Peers arrive as the core names them (a full or bare JID, or a user part). Main thread.
class CallEventReceiver {
  public:
    // The callee got this call's request late and asks whether it still rings (its user part).
    virtual void isCallingRequest(const QString& peer) = 0;
    virtual void revUserOffline(const QString& peer) = 0;
    // The number is no user of the service.
    virtual void illegalUserCallBack(const QString& number) = 0;
    // The peer's program is too old for calls.
    virtual void lowerVersionCallBack(const QString& number) = 0;
    virtual void revAudioRequestAccepted(const QString& peer, int sampleRate, int channels) = 0;
    // reason: a CallDeclineReason.
    virtual void revDeclineAudioRequest(const QString& peer, int reason) = 0;
    virtual void voiceHangupCallBack(const QString& peer) = 0;
    // The media path is up: voice may flow.
    virtual void revVoiceGetReady(const QString& peer) = 0;
    // One decoded buffer of the peer's voice (8000 Hz 16-bit mono PCM).
    virtual void voiceDataCallBack(const QString& tag, const QByteArray& samples) = 0;
    // reason: a CallFailReason.
    virtual void callFailed(int reason) = 0;

  protected:
    ~CallEventReceiver() = default;
};
