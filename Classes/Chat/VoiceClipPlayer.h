#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/coredata/ManagedObject.h"

class MessageWriter;
namespace audio {
class AudioDevice;
class AudioPlayer;
}  // namespace audio

// Plays the voice clips of a chat table, one at a time: tapping a clip plays it from 0.1 s
// (past the click of the talk button), tapping it again while it plays stops it, tapping it
// once more plays it again, and tapping another clip stops the first. A clip is known by its
// stored message, so rows added above it do not move what plays. Main thread only.
class VoiceClipPlayer {
  public:
    static constexpr double kStartSeconds = 0.1;

    // Has `writer` mark played clips read; `device` null: the program's audio device of the
    // moment.
    explicit VoiceClipPlayer(MessageWriter& writer, audio::AudioDevice* device = nullptr);
    ~VoiceClipPlayer();
    VoiceClipPlayer(const VoiceClipPlayer&) = delete;
    VoiceClipPlayer& operator=(const VoiceClipPlayer&) = delete;

    // Called whenever what plays changes (a clip starts, stops or ends): the screen redraws
    // its bubbles.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // The bubble of `message` (a voice clip, its WAV file at MessageText) was tapped. An unplayed
    // incoming clip (status 5) becomes read (3) and is saved. Whether a clip plays after the
    // tap: false when it stopped the clip, or when the clip cannot play (no such file, not a
    // WAV).
    bool playVoice(const coredata::ConstObjectPtr& message);
    // Stops the clip that plays, if any (a screen that closes).
    void stop();

    // The message whose clip plays now; null when none.
    coredata::ConstObjectPtr playingMessage() const { return playing_; }
    bool isPlaying(const coredata::ConstObjectPtr& message) const {
        return message && message == playing_;
    }
    // The underlying player of the clip last started; null when none is kept.
    audio::AudioPlayer* player() const { return player_.get(); }

  private:
    bool startNew(const coredata::ConstObjectPtr& message);
    // Plays `player`; when no speaker takes it, the user is told.
    static bool play(audio::AudioPlayer& player);
    void finished(const audio::AudioPlayer* ended);
    void notify();

    MessageWriter& writer_;
    audio::AudioDevice* device_;
    std::unique_ptr<audio::AudioPlayer> player_;
    coredata::ConstObjectPtr playing_;
    coredata::ConstObjectPtr previous_;
    std::function<void()> changed_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for completions queued after us
};
