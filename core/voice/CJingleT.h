#pragma once

#include <gloox/iq.h>
#include <gloox/jid.h>
#include <gloox/tag.h>

#include <atomic>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/ClientResult.h"
#include "core/IJingleHandler.h"
#include "core/LeadingDecimal.h"
#include "core/ResolveHostIPv4.h"
#include "core/files/VoiceQualityTable.h"
#include "core/voice/CVoiceData.h"
#include "core/voice/RtpSession.h"
#include "core/xmpp/StanzaCustom.h"

// The voice-call member of the client object. One call at a time, named by its peer: the call
// operations start it (the request or acceptance leaves once the STUN step has the own public
// address), the tick runs the connectivity check over the peer's candidates and falls back to
// the service's relay, and every event reaches the application's IJingleHandler. Everything
// runs on the tick's thread except the relay-host resolver, which the object joins.
template <class T>
class CJingleT {
  public:
    // Link states of the call.
    static constexpr int kLinkIdle = 0;
    static constexpr int kLinkChecking = 1;
    static constexpr int kCallConnected = 3;
    static constexpr int kLinkFailed = 4;
    static constexpr int kLinkPeerProbeSeen = 8;
    // Results of one connectivity step.
    static constexpr int kCheckProbeSent = 2;
    static constexpr int kCheckNothingReceived = 5;
    static constexpr int kCheckNothingToDo = 6;
    static constexpr int kCheckUselessDatagram = 7;
    // Timing of the connectivity check, the relay and the still-calling question.
    static constexpr time_t kProbeIntervalSeconds = 2;
    static constexpr time_t kCheckLimitSeconds = 11;
    static constexpr time_t kRelayWaitSeconds = 10;
    static constexpr time_t kAskLimitSeconds = 20;

    struct Candidate {
        std::string address;
        int port = 0;
        bool operator==(const Candidate& other) const = default;
    };

    explicit CJingleT(T& owner) : m_owner(owner), m_rtp(owner.CallSocket()), m_voiceData(owner) {
        // The encoder thread sends each encoded buffer as one RTP voice packet.
        m_voiceData.SetPacketSink(
            [this](const char* payload, int length) { m_rtp.SendVoice(payload, length); });
    }
    ~CJingleT() { JoinResolver(); }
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

    // The JID of the current call's peer as the application gave it (empty when none).
    const std::string& CallPeer() const { return m_peer; }
    void SetCallPeer(const std::string& jid) { m_peer = jid; }
    // Whether from is the current call's peer.
    bool IsCallPeer(const gloox::JID& from) const {
        return !m_peer.empty() && from.bare() == gloox::JID(m_peer).bare();
    }
    // Whether from may end or decline: the current call's peer, or a caller whose request is
    // still ringing here.
    bool MayEndCall(const gloox::JID& from) const {
        return IsCallPeer(from) || m_candidates.count(CandidateKey(from.bare())) != 0;
    }
    // Whether both sides have agreed to the call (our acceptance went out, or the peer's
    // arrived): only then may the peer steer where the voice goes.
    bool IsAgreed() const { return m_agreed; }
    int CallState() const { return m_linkState; }
    void SetCallState(int state) { m_linkState = state; }
    // The peer's candidates as stored (bare JID + "/mv"), pruned once the check began.
    std::vector<Candidate> CandidatesOf(const std::string& peer) const {
        auto found = m_candidates.find(CandidateKey(peer));
        return found != m_candidates.end() ? found->second : std::vector<Candidate>{};
    }

    // The call ends here: nothing more is sent for it and no datagram is taken for it.
    void EndCall() {
        m_owner.CancelStun();
        JoinResolver();
        m_peer.clear();
        m_agreed = false;
        m_sameAddress = false;
        m_mappedAddress.clear();
        m_linkState = kLinkIdle;
        m_lastProbe = 0;
        m_checkStart = 0;
        m_candidateIndex = 0;
        m_relayAsked = false;
        m_relayWaitStart = 0;
        m_relayResolved = false;
        m_relayHost.clear();
        m_relayPortA = 0;
        m_relayPortB = 0;
        m_relayPass.clear();
        m_relayPresented = 0;
        m_rtp.ClearPeer();
        m_voiceData.ClearQueues();
    }

    // IXmppClient call operations once connected; each returns a ClientResult.
    int StartCall(const char* peer, int sampleRate, int channels, const char* localAddress) {
        m_candidates.erase(CandidateKey(peer));  // the acceptance brings the peer's own
        BeginCall(peer, sampleRate, channels, localAddress, 1, T::SendRequest);
        return ResultOk;
    }
    int AcceptCall(const char* peer, int sampleRate, int channels, const char* localAddress) {
        BeginCall(peer, sampleRate, channels, localAddress, 0, T::SendAcceptance);
        return ResultOk;
    }
    // The decline (also the cancel of an unanswered call): declining the current call ends
    // it here too, so an acceptance or request still waiting for its STUN step never leaves.
    int SendDecline(const char* peer, int reason) {
        if (IsCallPeer(gloox::JID(peer))) {
            EndCall();
        }
        auto jingle = std::make_unique<gloox::Tag>("jingle", "xmlns", "j:d");
        if (reason > 0) {
            jingle->addAttribute("r", reason);
        }
        SendIq(peer, std::move(jingle));
        return ResultOk;
    }
    int HangUp(const char* peer) {
        if (m_peer.empty() || IsCallPeer(gloox::JID(peer))) {
            EndCall();
        }
        SendIq(peer, std::make_unique<gloox::Tag>("jingle", "xmlns", "j:h"));
        return ResultOk;
    }
    int SendIsCallingRequest(const char* peer) {
        const gloox::JID asked(peer);
        if (asked.bare().empty()) {
            return ResultBadArgument;
        }
        SendChatChild(peer, std::make_unique<gloox::Tag>("ic"));
        m_askTime = Now();
        m_askedPeer = asked.bare();
        return ResultOk;
    }
    int SendStillCalling(const char* peer, int stillCalling) {
        SendChatChild(peer, std::make_unique<gloox::Tag>(stillCalling != 0 ? "cl" : "nc"));
        return ResultOk;
    }

    // Hooks of the IQ and message dispatchers (sender: the stanza's from).
    void OnCallRequest(const std::string& peer, const gloox::Tag& jingle, int sampleRate,
                       int channels, const char* stamp) {
        if (!StoreCandidates(peer, jingle) || m_handler == nullptr) {
            return;
        }
        m_handler->OnCallRequest(gloox::JID(peer).bare().c_str(), sampleRate, channels, stamp);
    }
    void OnCallAccepted(const std::string& peer, const gloox::Tag& jingle, int sampleRate,
                        int channels) {
        if (m_role != 1 || m_agreed || !StoreCandidates(peer, jingle)) {
            return;  // only the caller waits for an acceptance, and only for one
        }
        m_agreed = true;
        if (m_handler != nullptr) {
            m_handler->OnCallAccepted(gloox::JID(peer).bare().c_str(), sampleRate, channels);
        }
        StartCheck();
    }
    void OnCallDeclined(const std::string& peer, int reason) {
        ForgetCall(peer);
        if (m_handler != nullptr) {
            m_handler->OnCallDeclined(gloox::JID(peer).bare().c_str(), reason);
        }
    }
    void OnHangUp(const std::string& peer) {
        ForgetCall(peer);
        if (m_handler != nullptr) {
            m_handler->OnHangUp(gloox::JID(peer).bare().c_str());
        }
    }
    // The answer to a still-calling question, taken only from the party asked while the
    // question is open.
    void OnStillCallingAnswer(const gloox::JID& from, bool stillCalling) {
        if (m_askTime == 0 || from.bare() != m_askedPeer) {
            return;
        }
        m_askTime = 0;
        m_askedPeer.clear();
        if (m_handler == nullptr) {
            return;
        }
        if (stillCalling) {
            m_handler->OnCallRequest(from.bare().c_str(), 8000, 1, nullptr);
        } else {
            m_handler->OnMissedCall(from.username().c_str());
        }
    }
    // The relay service's answer to our relay request: this side's port A, the peer's port B.
    void HandleRtpBridge(const gloox::IQ& iq, const gloox::Tag& stanza) {
        const gloox::Tag* bridge = stanza.findChild("rtpbridge", "xmlns", kRelayNamespace);
        const gloox::Tag* candidate = bridge != nullptr ? bridge->findChild("candidate") : nullptr;
        const std::string server = m_owner.ServerName();
        if (candidate == nullptr || server.empty() || !m_relayAsked) {
            return;
        }
        const int portA = LeadingDecimal(candidate->findAttribute("porta"));
        const int portB = LeadingDecimal(candidate->findAttribute("portb"));
        if (portA == 0 || portB == 0) {
            return;
        }
        m_relayAsked = false;
        m_relayPortA = portA;
        m_relayPass = candidate->findAttribute("pass");
        UdpEndpoint dotted;
        if (UdpEndpoint::FromDotted(server, portA, dotted)) {
            SendBridgeInfo(server, portB, m_relayPass);
            return;
        }
        StartRelayResolver(server, portB, m_relayPass);
    }
    // The caller's relay data: voice goes through the relay from now on.
    void OnPeerBridge(const std::string& ip, int port, const std::string& pass) {
        if (m_handler == nullptr || !m_agreed) {
            return;
        }
        m_relayPass = pass;
        if (!VoiceUp(kRtpRelayedPath, kRtpRelayPortLabel, ip, port)) {
            return;
        }
        m_handler->OnVoiceReady(m_peer.c_str());
        auto rtp = std::make_unique<gloox::Tag>("rtp");
        rtp->addAttribute("rd", "1");
        SendChatChild(m_peer, std::move(rtp));
    }
    // The peer is ready on the relay.
    void OnRelayReady() {
        if (m_handler != nullptr && m_agreed) {
            m_handler->OnVoiceReady(m_peer.c_str());
        }
    }

    // The STUN step has ended for the call: with the mapped address the offer (kind "j:r" or
    // "j:a") goes out; without one the call has failed and the application is told.
    void OnStunFinished(const char* kind, const std::string& mappedAddress, int mappedPort) {
        if (mappedAddress.empty()) {
            if (m_handler != nullptr) {
                m_handler->OnCallFailed(CallFailedNoStunAddress);
            }
            return;
        }
        SendOffer(mappedAddress, mappedPort, kind);
    }
    // Sends the call request or acceptance with the own candidates: the local address (when it
    // differs from the mapped one) at the port really bound, then the mapped address and port.
    void SendOffer(const std::string& mappedAddress, int mappedPort, const char* kind) {
        if (kind == nullptr || mappedAddress.empty() || m_peer.empty()) {
            return;
        }
        m_mappedAddress = mappedAddress;
        const std::string local = m_localAddress.empty() ? OwnHostAddress() : m_localAddress;
        m_sameAddress = local == mappedAddress;
        auto jingle = std::make_unique<gloox::Tag>("jingle", "xmlns", kind);
        jingle->addAttribute("m", "a");
        jingle->addAttribute("s", m_sampleRate);
        jingle->addAttribute("c", m_channels);
        if (!m_sameAddress && !local.empty()) {
            AddCandidate(*jingle, local, LocalPort());
        }
        AddCandidate(*jingle, mappedAddress, mappedPort);
        if (std::string(kind) == "j:r") {
            SendChatChild(m_peer, std::move(jingle));
            return;
        }
        SendIq(m_peer.c_str(), std::move(jingle));
        m_agreed = true;
        StartCheck();
    }

    // Whether the call step has work: a call or its connectivity check under way, a relay or a
    // still-calling answer awaited, or received voice not yet handed to the application.
    bool CallWaiting() const {
        return !m_peer.empty() || m_linkState != kLinkIdle || m_askTime != 0 ||
               m_relayWaitStart != 0 || m_relayResolved.load(std::memory_order_acquire) ||
               m_voiceData.QueuedPayloads() != 0 || m_voiceData.QueuedDecoded() != 0;
    }

    // Periodic call step, run by the tick after the STUN step.
    void Tick() {
        if (m_handler == nullptr) {
            m_voiceData.DeliverDecoded();  // which waits for a handler
            return;
        }
        CheckStillCallingWait();
        if (m_linkState == kCallConnected) {
            ReceiveVoice();
        } else {
            OnCheckResult(CheckConnectivity());
        }
        CheckRelayWait();
        HandOverRelay();
        m_voiceData.DeliverDecoded();
    }

    // One step of the connectivity check over the peer's first candidate: probes every 2 s,
    // answers the peer's probe, and ends connected (a probe answer or voice from the
    // candidate) or failed (no candidate, or 11 s without success).
    int CheckConnectivity() {
        if (m_linkState == kLinkIdle || m_linkState == kCallConnected ||
            m_linkState == kLinkFailed) {
            return kCheckNothingToDo;
        }
        UdpEndpoint target;
        if (!CurrentCandidate(target)) {
            m_linkState = kLinkFailed;
            return kLinkFailed;
        }
        const time_t now = Now();
        if (m_checkStart != 0 && now - m_checkStart >= kCheckLimitSeconds) {
            m_lastProbe = 0;
            m_checkStart = 0;
            m_candidateIndex = 0;
            m_linkState = kLinkFailed;
            return kLinkFailed;
        }
        if (m_lastProbe != 0 && now - m_lastProbe < kProbeIntervalSeconds) {
            return ReceiveDuringCheck(target);
        }
        const uint16_t profile =
            m_linkState == kLinkPeerProbeSeen ? kRtpProbeAnswerProfile : kRtpProbeProfile;
        if (m_rtp.SendProbe(profile, OwnUser(), target) <= 0) {
            return kCheckNothingToDo;
        }
        m_lastProbe = now;
        return kCheckProbeSent;
    }

  private:
    time_t Now() const { return m_owner.Now(); }

    std::string OwnUser() const {
        auto* client = m_owner.Session();
        return client != nullptr ? client->jid().username() : "";
    }

    // The own candidate's port: the one the call socket is bound to.
    int LocalPort() {
        m_owner.CallSocket().Open();
        const int bound = m_owner.CallSocket().BoundPort();
        return bound != 0 ? bound : m_owner.CallSocket().LocalPort();
    }

    static std::string CandidateKey(const std::string& peer) {
        return gloox::JID(peer).bare() + "/mv";
    }

    // Every call starts from nothing the last one left (link, relay, voice path, STUN step).
    void BeginCall(const char* peer, int sampleRate, int channels, const char* localAddress,
                   unsigned char role, typename T::PendingAction action) {
        EndCall();
        m_peer = peer;
        m_sampleRate = sampleRate;
        m_channels = channels;
        m_localAddress = localAddress != nullptr ? localAddress : "";
        m_role = role;
        m_owner.StartStun(action);
    }

    // The peer ended its call or request: the current call ends only when it is the peer's.
    void ForgetCall(const std::string& peer) {
        if (IsCallPeer(gloox::JID(peer))) {
            EndCall();
        }
        m_candidates.erase(CandidateKey(peer));
    }

    // The candidates of a request or acceptance replace the sender's; false when it has none.
    bool StoreCandidates(const std::string& peer, const gloox::Tag& jingle) {
        std::vector<Candidate> found;
        for (const gloox::Tag* t : jingle.findChildren("t")) {
            found.push_back({t->findAttribute("i"), LeadingDecimal(t->findAttribute("p"))});
        }
        if (found.empty()) {
            return false;
        }
        m_candidates[CandidateKey(peer)] = std::move(found);
        return true;
    }

    static void AddCandidate(gloox::Tag& jingle, const std::string& address, int port) {
        auto* t = new gloox::Tag(&jingle, "t");
        t->addAttribute("i", address);
        t->addAttribute("p", port);
    }

    // Of the peer's local and public address one is probed: the local one when both sides
    // share the public address, else the public one.
    void Prune() {
        auto found = m_candidates.find(CandidateKey(m_peer));
        if (found == m_candidates.end() || found->second.size() < 2) {
            return;
        }
        std::vector<Candidate>& list = found->second;
        list.erase(list[1].address == m_mappedAddress ? list.begin() + 1 : list.begin());
    }

    void StartCheck() {
        Prune();
        m_lastProbe = 0;
        m_candidateIndex = 0;
        m_linkState = kLinkChecking;
        m_checkStart = Now();
    }

    bool CurrentCandidate(UdpEndpoint& target) const {
        auto found = m_candidates.find(CandidateKey(m_peer));
        if (found == m_candidates.end() || m_candidateIndex >= found->second.size()) {
            return false;
        }
        const Candidate& candidate = found->second[m_candidateIndex];
        return UdpEndpoint::FromDotted(candidate.address, candidate.port, target);
    }

    int ReceiveDuringCheck(const UdpEndpoint& target) {
        RtpPacket packet;
        switch (m_rtp.ReceiveNextFrom(target, packet)) {
            case RtpSession::Received::Nothing:
                return kCheckNothingReceived;
            case RtpSession::Received::Error:
                m_lastProbe = 0;
                return kCheckProbeSent;
            case RtpSession::Received::Packet:
                break;
            default:
                return kCheckUselessDatagram;
        }
        int next = kCheckUselessDatagram;
        if (packet.hasExtension && packet.extensionProfile == kRtpProbeAnswerProfile) {
            next = kCallConnected;
        } else if (packet.hasExtension && packet.extensionProfile == kRtpProbeProfile) {
            next = kLinkPeerProbeSeen;
        } else if (!packet.payload.empty()) {
            next = kCallConnected;  // the peer already sends voice
        }
        if (next != kCheckUselessDatagram) {
            m_lastProbe = 0;
            m_linkState = next;
        }
        return next;
    }

    void OnCheckResult(int result) {
        if (result == kLinkFailed) {
            m_relayWaitStart = Now();
            if (m_role == 1) {
                RequestRtpBridge();
            }
            return;
        }
        UdpEndpoint target;
        if (result == kCallConnected && CurrentCandidate(target) &&
            VoiceUp(kRtpDirectPath, kRtpDirectPortLabel, target.Dotted(), target.port)) {
            m_handler->OnVoiceReady(m_peer.c_str());
        }
    }

    // Points the RTP session at the voice path with the format row of the voice quality and
    // empty voice queues; the link is connected. False when the path is unusable.
    bool VoiceUp(uint32_t timestampWord, int portLabel, const std::string& host, int port) {
        if (m_rtp.SetPeer(timestampWord, portLabel, host, port) != 1) {
            return false;
        }
        m_voiceData.SetFormat(VoiceQualityForLevel(m_owner.VoiceQuality()));
        m_voiceData.ClearQueues();
        m_linkState = kCallConnected;
        if (timestampWord == kRtpRelayedPath) {
            MakeKnownToRelay(host, port);
        }
        return true;
    }

    // The relay takes a side only from a probe that presents the pair's pass, and forwards
    // nothing until it has both: this side presents it at once, and again every probe interval
    // until voice comes through the relay, in case a presentation was lost.
    void MakeKnownToRelay(const std::string& host, int port) {
        UdpEndpoint relay;
        if (UdpEndpoint::FromDotted(host, port, relay)) {
            m_rtp.SendProbe(kRtpProbeProfile, m_relayPass.empty() ? OwnUser() : m_relayPass, relay);
            m_relayPresented = Now();
        }
    }

    // The receive step of a connected call; on the relay, the pass is presented again while
    // nothing came through.
    void ReceiveVoice() {
        if (m_rtp.ReceiveWaiting() > 0) {
            m_relayPresented = 0;
        } else if (m_relayPresented != 0 && Now() - m_relayPresented >= kProbeIntervalSeconds) {
            MakeKnownToRelay(m_rtp.PeerHost(), m_rtp.PeerPort());
        }
    }

    // The caller asks the service for a relay once its check failed.
    void RequestRtpBridge() {
        auto* client = m_owner.Session();
        const std::string server = m_owner.ServerName();
        if (client == nullptr || server.empty()) {
            return;
        }
        m_relayAsked = true;
        gloox::Tag iq("iq");
        iq.addAttribute("type", "get");
        iq.addAttribute("id", "cand");
        iq.addAttribute("to", "rtpbridge." + server);
        auto* bridge = new gloox::Tag(&iq, "rtpbridge", "xmlns", kRelayNamespace);
        bridge->addAttribute("sid", "session1");
        new gloox::Tag(bridge, "candidate");
        client->send(iq.clone());
    }

    // Caller: voice through the relay at port A, and the peer told where its side is.
    void SendBridgeInfo(const std::string& host, int portB, const std::string& pass) {
        if (m_peer.empty() || !VoiceUp(kRtpRelayedPath, kRtpRelayPortLabel, host, m_relayPortA)) {
            return;
        }
        auto rtp = std::make_unique<gloox::Tag>("rtp");
        rtp->addAttribute("ip", host);
        rtp->addAttribute("port", portB);
        rtp->addAttribute("pass", pass);
        SendChatChild(m_peer, std::move(rtp));
    }

    void StartRelayResolver(const std::string& host, int portB, const std::string& pass) {
        JoinResolver();
        m_relayPortB = portB;
        m_relayPass = pass;
        m_relayHost = host;
        m_relayResolved = false;
        m_resolver = std::thread([this] {
            m_relayHost = ResolveHostIPv4(m_relayHost);
            m_relayResolved.store(true, std::memory_order_release);
        });
    }

    void JoinResolver() {
        if (m_resolver.joinable()) {
            m_resolver.join();
        }
    }

    // The resolved relay is announced to the peer, or the call fails without one.
    void HandOverRelay() {
        if (!m_relayResolved.load(std::memory_order_acquire) || m_relayPortB == 0) {
            return;
        }
        JoinResolver();
        if (m_relayHost.empty()) {
            m_handler->OnCallFailed(CallFailedNoRelay);
        } else {
            SendBridgeInfo(m_relayHost, m_relayPortB, m_relayPass);
        }
        m_relayResolved = false;
        m_relayPortB = 0;
        m_relayHost.clear();
    }

    // A failed check that no relay has replaced in time ends the call attempt visibly.
    void CheckRelayWait() {
        if (m_relayWaitStart == 0 || m_linkState == kCallConnected) {
            m_relayWaitStart = 0;
            return;
        }
        if (Now() - m_relayWaitStart >= kRelayWaitSeconds) {
            m_relayWaitStart = 0;
            m_relayAsked = false;
            m_handler->OnCallFailed(CallFailedNoRelay);
        }
    }

    void CheckStillCallingWait() {
        if (m_askTime == 0 || Now() - m_askTime < kAskLimitSeconds) {
            return;
        }
        m_askTime = 0;
        const std::string asked = gloox::JID(m_askedPeer).username();
        m_askedPeer.clear();
        if (!asked.empty()) {
            m_handler->OnMissedCall(asked.c_str());
        }
    }

    // An IQ set to the peer holding payload.
    void SendIq(const std::string& to, std::unique_ptr<gloox::Tag> payload) {
        SendStanza("iq", "set", to, std::move(payload));
    }
    // A chat message to the peer holding child.
    void SendChatChild(const std::string& to, std::unique_ptr<gloox::Tag> child) {
        SendStanza("message", "chat", to, std::move(child));
    }
    void SendStanza(const char* name, const char* type, const std::string& to,
                    std::unique_ptr<gloox::Tag> child) {
        auto* client = m_owner.Session();
        if (client == nullptr) {
            return;
        }
        auto* stanza = new gloox::Tag(name);
        stanza->addAttribute("type", type);
        stanza->addAttribute("to", to);
        stanza->addChild(child.release());
        client->send(stanza);
    }

    T& m_owner;
    IJingleHandler* m_handler = nullptr;
    IJingleHandler* m_voiceSink = nullptr;
    RtpSession m_rtp;  // before the voice data, whose encoder sends through it
    std::string m_peer;
    int m_sampleRate = 8000;
    int m_channels = 1;
    unsigned char m_role = 0;  // 1 caller, 0 callee
    bool m_agreed = false;
    std::map<std::string, std::vector<Candidate>> m_candidates;
    int m_linkState = kLinkIdle;
    time_t m_lastProbe = 0;
    time_t m_checkStart = 0;
    size_t m_candidateIndex = 0;
    bool m_sameAddress = false;
    std::string m_mappedAddress;
    std::string m_localAddress;
    bool m_relayAsked = false;
    time_t m_relayWaitStart = 0;  // when the check failed; 0 = no relay awaited
    std::atomic<bool> m_relayResolved{false};
    std::string m_relayHost;  // written by the resolver until m_relayResolved is set
    int m_relayPortA = 0;
    int m_relayPortB = 0;
    std::string m_relayPass;
    time_t m_relayPresented = 0;  // when the pass last went to the relay; 0 = voice came through
    std::thread m_resolver;
    time_t m_askTime = 0;
    std::string m_askedPeer;  // bare JID asked whether it still calls
    CVoiceData<T> m_voiceData;
};
