#pragma once

#include <gloox/iq.h>
#include <gloox/jid.h>
#include <gloox/tag.h>

#include <string>

#include "core/ClientResult.h"
#include "core/IJingleHandler.h"
#include "core/voice/CVoiceData.h"
#include "core/voice/RtpSession.h"

// The voice-call member of the client object: call signalling state and the hooks the
// dispatchers call. The call engine (STUN, relay, RTP, codec threads) lives behind it.
template <class T>
class CJingleT {
  public:
    // The connected state of the call: voice flows over the RTP session.
    static constexpr int kCallConnected = 3;
    // OnCallFailed's reason when the offer is due without a STUN-mapped address.
    static constexpr int kNoStunAddress = 2;

    explicit CJingleT(T& owner) : m_owner(owner), m_rtp(owner.CallSocket()), m_voiceData(owner) {
        // The encoder thread sends each encoded buffer as one RTP voice packet.
        m_voiceData.SetPacketSink(
            [this](const char* payload, int length) { m_rtp.SendVoice(payload, length); });
    }
    CJingleT(const CJingleT&) = delete;
    CJingleT& operator=(const CJingleT&) = delete;

    // Stores the application's handler and points the voice-data sink at our own CVoiceData.
    void SetJingleHandler(IJingleHandler* handler) {
        m_handler = handler;
        m_voiceSink = &m_voiceData;
        m_rtp.SetSink(m_voiceSink);
        m_voiceData.SetHandler(handler);
    }
    IJingleHandler* JingleHandler() const { return m_handler; }
    CVoiceData<T>& VoiceData() { return m_voiceData; }
    // The call's RTP session; its SendVoice is the encoder's way out.
    RtpSession& Rtp() { return m_rtp; }

    // The bare JID of the current call's peer (empty when there is none).
    const std::string& CallPeer() const { return m_peer; }
    void SetCallPeer(const std::string& bareJid) { m_peer = bareJid; }
    // Whether from is the current call's peer.
    bool IsCallPeer(const gloox::JID& from) const {
        return !m_peer.empty() && from.bare() == gloox::JID(m_peer).bare();
    }
    int CallState() const { return m_callState; }
    void SetCallState(int state) { m_callState = state; }
    void ClearWaiting() { m_waiting = 0; }

    // IXmppClient call operations once connected.
    int StartCall(const char* peer, int sampleRate, int channels, const char* localAddress) {
        return ResultNotSupported;
    }
    int AcceptCall(const char* peer, int sampleRate, int channels, const char* localAddress) {
        return ResultNotSupported;
    }
    int SendDecline(const char* peer, int reason) { return ResultNotSupported; }
    int HangUp(const char* peer) { return ResultNotSupported; }
    int SendIsCallingRequest(const char* peer) { return ResultNotSupported; }
    int SendStillCalling(const char* peer, int stillCalling) { return ResultNotSupported; }

    // Hooks of the IQ and message dispatchers.
    void OnCallRequest(const std::string& peer, const gloox::Tag& jingle, int sampleRate,
                       int channels, const char* stamp) {}
    void OnCallAccepted(const std::string& peer, const gloox::Tag& jingle, int sampleRate,
                        int channels) {}
    void OnHangUp(const std::string& peer) {}
    void HandleRtpBridge(const gloox::IQ& iq, const gloox::Tag& stanza) {}
    void OnPeerBridge(const std::string& ip, int port, const std::string& pass) {}

    // The STUN step has ended for the call: with the mapped address the offer (kind "j:r" or
    // "j:a") goes out; without one the call has failed and the application is told.
    void OnStunFinished(const char* kind, const std::string& mappedAddress, int mappedPort) {
        if (mappedAddress.empty()) {
            if (m_handler != nullptr) {
                m_handler->OnCallFailed(kNoStunAddress);
            }
            return;
        }
        SendOffer(mappedAddress, mappedPort, kind);
    }
    // Sends the call request or acceptance with the candidates (the signalling step).
    void SendOffer(const std::string& mappedAddress, int mappedPort, const char* kind) {}

    // Periodic call step, run by the tick after the STUN step: while connected, the receive
    // step of the RTP session; then at most one decoded voice buffer for the application.
    void Tick() {
        if (m_handler != nullptr && m_callState == kCallConnected) {
            m_rtp.Poll();
        }
        m_voiceData.DeliverDecoded();
    }

  private:
    T& m_owner;
    IJingleHandler* m_handler = nullptr;
    IJingleHandler* m_voiceSink = nullptr;
    RtpSession m_rtp;  // before the voice data, whose encoder sends through it
    std::string m_peer;
    int m_callState = 0;
    unsigned char m_waiting = 0;
    unsigned char m_bridgeAnswered = 0;
    int m_sampleRate = 0;
    int m_channels = 0;
    unsigned char m_role = 0;  // 1 caller, 0 callee
    int m_pendingAction = 0;   // 1 send the request, 2 send the acceptance
    CVoiceData<T> m_voiceData;
};
