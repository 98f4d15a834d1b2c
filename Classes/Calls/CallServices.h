#pragma once

#include <QString>
#include <QUrl>

#include <functional>

#include "Classes/Calls/Audio/SystemSoundManager.h"
#include "Classes/Calls/CallState.h"

class CallEventReceiver;
class CallHistoryWriter;
class IXmppClient;
namespace audio {
class AudioDevice;
}

// What the hub hands a call screen.
struct CallServices {
    IXmppClient& client;
    CallHistoryWriter& history;
    // Which call screen is up: each call screen sets it as it opens and closes.
    CallState& callState;
    // The service's domain: a peer's JID is its number, "@", this and "/mv".
    QString serviceDomain;
    // Makes the screen the receiver of the call events, and lets it go again (a removal of a
    // screen that is no longer the receiver changes nothing).
    std::function<void(CallEventReceiver*)> installReceiver;
    std::function<void(CallEventReceiver*)> removeReceiver;
    // Takes the incoming-call screen off the window (may be empty for the outgoing screen,
    // which dismisses itself).
    std::function<void()> closeCallView;
    // Hands a "tel://" address to the desktop (may be empty: nothing is opened).
    std::function<void(const QUrl&)> openUrl;
    // The sound device of the call's voice and tones (null: the program's).
    audio::AudioDevice* audioDevice = nullptr;
    // How long the dialling tone waits for an answer.
    double answerTimeoutSeconds = SystemSoundManager::AnswerTimeoutSeconds;
};
