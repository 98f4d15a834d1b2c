/*
 * Owns three tones and an answer timer for one call screen. The dialling and ring tones loop
 * through completion handlers that replay the sound while their keep-flag is set, counting each
 * round. Stopping clears the flag, stops the sound and releases it. Starting the dialling tone
 * also creates the timer, whose expiry runs diallingSoundFinishPlaying; that stops the tone and
 * tells the delegate only if the tone was still on.
 */
#include "Classes/Calls/Audio/SystemSoundManager.h"

#include "Classes/Calls/Audio/SystemSoundManagerDelegate.h"
#include "platform/audio/SystemSound.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Timer.h"

SystemSoundManager::SystemSoundManager(audio::AudioDevice* device, double answerTimeoutSeconds)
    : diallingTone_(std::make_unique<audio::SystemSound>(tonePath("dialling_tone"), device)),
      notArrivedTone_(std::make_unique<audio::SystemSound>(tonePath("notarrived_tone"), device)),
      revCallTone_(std::make_unique<audio::SystemSound>(tonePath("MirCallRing"), device)),
      answerTimeoutSeconds_(answerTimeoutSeconds) {
    // Each round that ends starts the next while its tone is kept on.
    diallingTone_->setCompletionHandler([this] {
        // Both checks matter: stopping clears the flag and also releases the sound, so a
        // completion that still arrives replays nothing.
        if (isKeepDiallingSound_ && diallingTone_) {
            ++diallingRounds_;
            diallingTone_->play();
        }
    });
    revCallTone_->setCompletionHandler([this] {
        if (isKeepRevCallTone_ && revCallTone_) {
            ++ringRounds_;
            revCallTone_->play();
        }
    });
}

SystemSoundManager::~SystemSoundManager() = default;

QString SystemSoundManager::tonePath(const QString& name) {
    return foundation::Bundle::mainBundle().pathForResource(name, QStringLiteral("wav"));
}

bool SystemSoundManager::answerTimeoutArmed() const {
    return timeoutTimer_ && timeoutTimer_->isValid();
}

void SystemSoundManager::diallingToneSoundStart(bool start) {
    if (!start) {
        stopDiallingTone();
        return;
    }
    if (!diallingTone_)
        return;
    isKeepDiallingSound_ = true;
    // A start followed by two finished rounds leaves diallingRounds_ at 3.
    ++diallingRounds_;
    diallingTone_->play();
    // Replaces any earlier timer object; when it fires, diallingSoundFinishPlaying decides whether
    // the delegate hears of it.
    timeoutTimer_ = std::make_unique<foundation::Timer>(answerTimeoutSeconds_, false,
                                                        [this] { diallingSoundFinishPlaying(); });
}

void SystemSoundManager::stopDiallingTone() {
    isKeepDiallingSound_ = false;
    if (diallingTone_)
        diallingTone_->stop();
    diallingTone_.reset();
    if (timeoutTimer_)
        timeoutTimer_->invalidate();
}

void SystemSoundManager::diallingSoundFinishPlaying() {
    // Read before stopDiallingTone clears it, so a tone the user already stopped keeps a late
    // timer from reaching the delegate.
    const bool wasDialling = isKeepDiallingSound_;
    stopDiallingTone();
    if (wasDialling && delegate_ != nullptr)
        delegate_->revCallToneTimeout();
}

void SystemSoundManager::revCallSoundStart(bool start) {
    if (!start) {
        isKeepRevCallTone_ = false;
        if (revCallTone_)
            revCallTone_->stop();
        revCallTone_.reset();
        return;
    }
    if (!revCallTone_)
        return;
    isKeepRevCallTone_ = true;
    ++ringRounds_;
    // The first round goes through playAlert; the completion handler replays every later round
    // with play.
    revCallTone_->playAlert();
}

void SystemSoundManager::playNotArrivedTone() {
    ++notArrivedPlays_;
    notArrivedTone_->play();
}
