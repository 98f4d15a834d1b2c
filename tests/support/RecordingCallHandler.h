#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/IJingleHandler.h"

// Records call events as short texts, in order: "request <peer> <rate> <channels>[ <stamp>]",
// "is-calling <user>", "missed <user>", "offline <peer>", "illegal <user>", "too-old <user>",
// "accepted <peer> <rate> <channels>", "declined <peer> <reason>", "hang-up <peer>",
// "voice-ready <peer>", "failed <reason>". Decoded voice is kept apart, in arrival order.
class RecordingCallHandler : public IJingleHandler {
  public:
    // The events so far, which are then forgotten.
    std::vector<std::string> Take();
    // Whether an event equal to event was recorded (and not taken yet).
    bool Has(const std::string& event) const;
    // The first recorded event that starts with prefix ("" when none).
    std::string Find(const std::string& prefix) const;
    // The decoded voice delivered so far, its buffers joined, and how many buffers it came in.
    std::string Voice() const;
    int VoiceBuffers() const;

    void OnCallRequest(const char* peer, int rate, int channels, const char* stamp) override;
    void OnIsCallingRequest(const char* user) override;
    void OnMissedCall(const char* user) override;
    void OnPeerOffline(const char* peer) override;
    void OnIllegalUser(const char* user) override;
    void OnPeerVersionTooLow(const char* user) override;
    void OnCallAccepted(const char* peer, int rate, int channels) override;
    void OnCallDeclined(const char* peer, int reason) override;
    void OnHangUp(const char* peer) override;
    void OnVoiceReady(const char* peer) override;
    void OnVoiceData(const char* tag, const char* data, int length) override;
    void OnCallFailed(int reason) override;

  private:
    void Add(const std::string& event);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::string m_voice;
    int m_voiceBuffers = 0;
};
