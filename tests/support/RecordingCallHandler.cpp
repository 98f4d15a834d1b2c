/*
 * Turns each call callback into one text event appended under a single mutex, so a test thread can
 * read while callbacks arrive on another thread. Decoded voice bypasses the event list and builds
 * up in its own buffer and counter. Readers either peek (Has, Find, Voice, VoiceBuffers) or drain
 * (Take).
 */
#include "tests/support/RecordingCallHandler.h"

#include <algorithm>

// Swapping under the lock clears the list in one step. An event added at the same time lands
// either in the returned batch or in the fresh list, and is never lost between reading and
// clearing.
std::vector<std::string> RecordingCallHandler::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> taken;
    taken.swap(m_events);
    return taken;
}

bool RecordingCallHandler::Has(const std::string& event) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
}

std::string RecordingCallHandler::Find(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& event : m_events) {
        // rfind at position 0 is a starts-with test. An empty prefix matches the first event, and
        // "" is returned both when nothing matches and when the list is empty.
        if (event.rfind(prefix, 0) == 0) {
            return event;
        }
    }
    return "";
}

std::string RecordingCallHandler::Voice() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_voice;
}

int RecordingCallHandler::VoiceBuffers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_voiceBuffers;
}

void RecordingCallHandler::OnCallRequest(const char* peer, int rate, int channels,
                                         const char* stamp) {
    // A null stamp drops the suffix. For example, peer "bob" at 8000 with 1 channel gives "request
    // bob 8000 1".
    Add("request " + std::string(peer) + " " + std::to_string(rate) + " " +
        std::to_string(channels) + (stamp != nullptr ? " " + std::string(stamp) : ""));
}

void RecordingCallHandler::OnIsCallingRequest(const char* user) {
    Add("is-calling " + std::string(user));
}

void RecordingCallHandler::OnMissedCall(const char* user) {
    Add("missed " + std::string(user));
}

void RecordingCallHandler::OnPeerOffline(const char* peer) {
    Add("offline " + std::string(peer));
}

void RecordingCallHandler::OnIllegalUser(const char* user) {
    Add("illegal " + std::string(user));
}

void RecordingCallHandler::OnPeerVersionTooLow(const char* user) {
    Add("too-old " + std::string(user));
}

void RecordingCallHandler::OnCallAccepted(const char* peer, int rate, int channels) {
    Add("accepted " + std::string(peer) + " " + std::to_string(rate) + " " +
        std::to_string(channels));
}

void RecordingCallHandler::OnCallDeclined(const char* peer, int reason) {
    Add("declined " + std::string(peer) + " " + std::to_string(reason));
}

void RecordingCallHandler::OnHangUp(const char* peer) {
    Add("hang-up " + std::string(peer));
}

void RecordingCallHandler::OnVoiceReady(const char* peer) {
    Add("voice-ready " + std::string(peer));
}

void RecordingCallHandler::OnVoiceData(const char*, const char* data, int length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The bytes are appended here directly, not through Add, so voice never shows up among the
    // events. The buffer count lets a test tell one large delivery from several small ones.
    m_voice.append(data, static_cast<size_t>(length));
    ++m_voiceBuffers;
}

void RecordingCallHandler::OnCallFailed(int reason) {
    Add("failed " + std::to_string(reason));
}

void RecordingCallHandler::Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
}
