#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/audio/AudioPlayer.h"

namespace audio {

class AudioDevice;

// A short sound of the program's own (a WAV file) played whole through the audio device, for
// alerts and call tones; and the platform's numbered sounds (the message tone, the vibration).
// Main thread only.
class SystemSound {
  public:
    // The message-arrival tone: resource "message_received.wav".
    static constexpr int kMessageReceived = 1007;
    // Not a sound: the vibration.
    static constexpr int kVibrate = 4095;

    // A sound from a WAV file; isValid() is false when it cannot be read.
    explicit SystemSound(const QString& path, AudioDevice* device = nullptr);
    bool isValid() const { return valid_; }

    // Plays the sound once from its start (starting over when it is playing). Asked again
    // before the event loop turns, it is already starting: it goes on, as one sound.
    void play();
    // Plays it and vibrates, as an alert does.
    void playAlert();
    // Stops it; no completion is reported for that play.
    void stop() { player_.stop(); }
    bool isPlaying() const { return player_.isPlaying(); }
    // Told each time a play reaches the end; playing again from here loops the sound.
    void setCompletionHandler(std::function<void()> handler);

    // Plays a numbered sound: kMessageReceived, or kVibrate (which vibrates). Unknown numbers
    // and missing files play nothing.
    static void playSystemSound(int soundId);

  private:
    AudioPlayer player_;
    bool valid_ = false;
    // Set while the sound started in the event loop's current turn.
    std::shared_ptr<bool> startedThisTurn_ = std::make_shared<bool>(false);
};

}  // namespace audio
