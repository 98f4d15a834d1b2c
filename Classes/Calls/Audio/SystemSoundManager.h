#pragma once

#include <QString>

#include <memory>

namespace audio {
class AudioDevice;
class SystemSound;
}  // namespace audio
namespace foundation {
class Timer;
}
class SystemSoundManagerDelegate;

// The tones of one call screen: the dialling tone the caller hears (looping, with the answer
// time-out), the not-arrived tone played once when the peer is offline, and the ring of an
// incoming call (looping; only its first round vibrates). A tone that was stopped is released
// and is not heard again from the same manager. Main thread.
class SystemSoundManager {
  public:
    static constexpr double AnswerTimeoutSeconds = 80.0;

    // Tones from the resource folder, played on `device` (null: the program's device);
    // `answerTimeoutSeconds` is how long the dialling tone waits for an answer.
    explicit SystemSoundManager(audio::AudioDevice* device = nullptr,
                                double answerTimeoutSeconds = AnswerTimeoutSeconds);
    ~SystemSoundManager();
    SystemSoundManager(const SystemSoundManager&) = delete;
    SystemSoundManager& operator=(const SystemSoundManager&) = delete;

    // Not owned; told when nobody answered in time.
    void setDelegate(SystemSoundManagerDelegate* delegate) { delegate_ = delegate; }

    // true: the dialling tone loops and the answer time-out is armed; false: the tone stops for
    // good and the time-out is cancelled.
    void diallingToneSoundStart(bool start);
    // The answer time-out ran out: the tone stops and the delegate is told.
    void diallingSoundFinishPlaying();
    // true: the ring loops, the first round with a vibration; false: it stops for good.
    void revCallSoundStart(bool start);
    void playNotArrivedTone();

    bool isKeepDiallingSound() const { return isKeepDiallingSound_; }
    bool isKeepRevCallTone() const { return isKeepRevCallTone_; }
    bool answerTimeoutArmed() const;
    // Rounds of each looping tone begun so far.
    int diallingRounds() const { return diallingRounds_; }
    int ringRounds() const { return ringRounds_; }
    int notArrivedPlays() const { return notArrivedPlays_; }

  private:
    static QString tonePath(const QString& name);
    void stopDiallingTone();

    std::unique_ptr<audio::SystemSound> diallingTone_;
    std::unique_ptr<audio::SystemSound> notArrivedTone_;
    std::unique_ptr<audio::SystemSound> revCallTone_;
    std::unique_ptr<foundation::Timer> timeoutTimer_;
    SystemSoundManagerDelegate* delegate_ = nullptr;
    double answerTimeoutSeconds_;
    bool isKeepDiallingSound_ = false;
    bool isKeepRevCallTone_ = false;
    int diallingRounds_ = 0;
    int ringRounds_ = 0;
    int notArrivedPlays_ = 0;
};
