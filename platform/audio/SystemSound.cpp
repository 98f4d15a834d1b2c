#include "platform/audio/SystemSound.h"

#include "platform/audio/Vibration.h"
#include "platform/foundation/Bundle.h"

#include <QTimer>

namespace audio {

SystemSound::SystemSound(const QString& path, AudioDevice* device) : player_(device) {
    valid_ = player_.loadFile(path);
}

void SystemSound::play() {
    // A burst handled in one turn (a room's history, say) asks for the tone once a message:
    // nobody has heard it yet, and each start over would rebuild the audio output.
    if (*startedThisTurn_ && player_.isPlaying())
        return;
    player_.setCurrentTime(0);
    player_.play();
    *startedThisTurn_ = true;
    QTimer::singleShot(0, [started = std::weak_ptr<bool>(startedThisTurn_)] {
        if (auto flag = started.lock())
            *flag = false;
    });
}

void SystemSound::playAlert() {
    Vibration::vibrate();
    play();
}

void SystemSound::setCompletionHandler(std::function<void()> handler) {
    if (!handler) {
        player_.setFinishedHandler(nullptr);
        return;
    }
    player_.setFinishedHandler([handler = std::move(handler)](bool) { handler(); });
}

void SystemSound::playSystemSound(int soundId) {
    if (soundId == kVibrate) {
        Vibration::vibrate();
        return;
    }
    if (soundId != kMessageReceived) {
        return;
    }
    // Read on first use, from the resource folder in force then; kept for the program's life
    // (never destroyed, so no timer outlives the application object).
    static SystemSound* messageReceived = nullptr;
    if (messageReceived == nullptr || !messageReceived->isValid()) {
        delete messageReceived;
        messageReceived = new SystemSound(
            foundation::Bundle::mainBundle().pathForResource("message_received", "wav"));
    }
    messageReceived->play();
}

}  // namespace audio
