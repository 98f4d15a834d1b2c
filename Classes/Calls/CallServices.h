#pragma once

#include <QString>
#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "Classes/Calls/CallState.h"

class CallHistoryWriter;
class CallHost;
class IXmppClient;
class SessionState;
namespace audio {
class AudioDevice;
}

// What the hub hands a call screen.
struct CallServices {
    IXmppClient& client;
    CallHistoryWriter& history;
    // Which call screen is up: each call screen sets it as it opens and closes.
    CallState& callState;
    // The session, whose service's domain (read when used) makes a peer's JID: its number, "@",
    // the domain and "/mv".
    const SessionState& session;
    // The call events, the screen's removal and the desktop's telephone.
    CallHost& host;
    // The sound device of the call's voice and tones (null: the program's).
    audio::AudioDevice* audioDevice = nullptr;
    // How long the dialling tone waits for an answer.
    double answerTimeoutSeconds = SystemSoundManager::AnswerTimeoutSeconds;
};
