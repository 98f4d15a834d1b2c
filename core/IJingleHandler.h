#pragma once

// OnCallFailed's reasons.
enum CallFailReason {
    CallFailedNoRelay = 1,        // the service's relay gave no address
    CallFailedNoStunAddress = 2,  // the own public address could not be learnt
};

// The reason a call is declined (IXmppClient::DeclineCall), as OnCallDeclined reports it.
enum CallDeclineReason {
    CallDeclinedByUser = 0,
    CallDeclinedBusy = 1,  // busy with another call
};

// Voice-call events, implemented by the application (and on the core side by CVoiceData).
class IJingleHandler {
  public:
    // stamp: delayed-delivery stamp, null for a live request.
    virtual void OnCallRequest(const char* peer, int sampleRate, int channels,
                               const char* stamp) = 0;
    virtual void OnIsCallingRequest(const char* peer) = 0;
    virtual void OnMissedCall(const char* peer) = 0;
    virtual void OnPeerOffline(const char* peer) = 0;
    // user: the peer's user part (phone number).
    virtual void OnIllegalUser(const char* user) = 0;
    virtual void OnPeerVersionTooLow(const char* user) = 0;
    virtual void OnCallAccepted(const char* peer, int sampleRate, int channels) = 0;
    // reason: a CallDeclineReason.
    virtual void OnCallDeclined(const char* peer, int reason) = 0;
    virtual void OnHangUp(const char* peer) = 0;
    virtual void OnVoiceReady(const char* peer) = 0;
    virtual void OnVoiceData(const char* tag, const char* data, int length) = 0;
    // reason: a CallFailReason.
    virtual void OnCallFailed(int reason) = 0;

  protected:
    ~IJingleHandler() = default;
};
