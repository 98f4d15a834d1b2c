#pragma once

#include "core/IJingleHandler.h"

// A call handler that ignores every event: a base for handlers that want only some of them.
class EmptyJingleHandler : public IJingleHandler {
  public:
    void OnCallRequest(const char*, int, int, const char*) override {}
    void OnIsCallingRequest(const char*) override {}
    void OnMissedCall(const char*) override {}
    void OnPeerOffline(const char*) override {}
    void OnIllegalUser(const char*) override {}
    void OnPeerVersionTooLow(const char*) override {}
    void OnCallAccepted(const char*, int, int) override {}
    void OnCallDeclined(const char*, int) override {}
    void OnHangUp(const char*) override {}
    void OnVoiceReady(const char*) override {}
    void OnVoiceData(const char*, const char*, int) override {}
    void OnCallFailed(int) override {}

  protected:
    ~EmptyJingleHandler() = default;
};
