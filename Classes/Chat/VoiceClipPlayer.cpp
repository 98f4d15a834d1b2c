/*
 * Plays voice clips from message rows, one at a time, through a single audio player. playVoice
 * works as a toggle: the same message stops or restarts, and a different one replaces the player.
 * player_, playing_ and previous_ hold the current state. Completion comes back through the main
 * queue to finished, and every change of state reaches changed_ through notify.
 */
#include "Classes/Chat/VoiceClipPlayer.h"

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageRecord.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Support/VoiceClipAudio.h"
#include "Classes/Widgets/SoundDeviceAlert.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/MainQueue.h"

VoiceClipPlayer::VoiceClipPlayer(MessageWriter& writer, audio::AudioDevice* device)
    : writer_(writer), device_(device) {}

VoiceClipPlayer::~VoiceClipPlayer() = default;

bool VoiceClipPlayer::playVoice(const coredata::ConstObjectPtr& message) {
    if (!message)
        return false;
    // A received clip counts as read once it is tapped.
    if (MessageRecord::statusOf(*message) == ChatMessageStatusReceived)
        writer_.markRead({message});
    bool playing = true;
    // Tapping the same clip stops it while it plays. Otherwise it rewinds to kStartSeconds and
    // plays again on the existing player.
    if (player_ && message == previous_) {
        if (player_->isPlaying()) {
            player_->stop();
            playing_ = nullptr;
            playing = false;
        } else {
            player_->setCurrentTime(kStartSeconds);
            playing = play(*player_);
            playing_ = playing ? message : nullptr;
        }
    } else {
        if (player_)
            player_->stop();
        player_.reset();
        playing = startNew(message);
    }
    // Updated even when starting failed, so the next tap on this message creates a new player
    // again.
    previous_ = message;
    notify();
    return playing;
}

bool VoiceClipPlayer::play(audio::AudioPlayer& player) {
    QString why;
    if (player.play(&why))
        return true;
    // A failed start shows an alert with the player's reason.
    SoundDeviceAlert::show(SoundDeviceAlert::NoSpeakerToPlay, why);
    return false;
}

bool VoiceClipPlayer::startNew(const coredata::ConstObjectPtr& message) {
    auto player = std::make_unique<audio::AudioPlayer>(device_);
    // If the data does not load, player_ stays empty and false is returned.
    if (!player->loadData(VoiceClipAudio::wav(MessageRecord::of(*message).text))) {
        playing_ = nullptr;
        return false;
    }
    player->setVolume(1.0);
    // The player seeks only when the clip is longer than the start offset.
    if (player->duration() > kStartSeconds)
        player->setCurrentTime(kStartSeconds);
    // The player is dropped in its own completion, so it hears of it after this call returns.
    player->setFinishedHandler(
        [this, alive = std::weak_ptr<int>(alive_), ended = player.get()](bool) {
            foundation::MainQueue::post([this, alive, ended] {
                // alive_ is owned by this object, so once it is destroyed the weak copy expires
                // and the posted call does nothing.
                if (!alive.expired())
                    finished(ended);
            });
        });
    if (!play(*player)) {
        playing_ = nullptr;
        return false;
    }
    player_ = std::move(player);
    playing_ = message;
    return true;
}

void VoiceClipPlayer::stop() {
    // Nothing is loaded or playing, so listeners are not notified.
    if (!playing_ && !player_)
        return;
    if (player_)
        player_->stop();
    player_.reset();
    playing_ = nullptr;
    notify();
}

void VoiceClipPlayer::finished(const audio::AudioPlayer* ended) {
    // Ignores a completion from a player that was replaced, or from one that was restarted before
    // the posted call ran.
    if (player_.get() != ended || player_->isPlaying())
        return;
    player_.reset();
    playing_ = nullptr;
    notify();
}

void VoiceClipPlayer::notify() {
    if (changed_)
        changed_();
}
