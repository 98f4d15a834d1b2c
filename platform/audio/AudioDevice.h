#pragma once

#include <QString>

#include <memory>

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPlayback.h"

namespace audio {

// The program's sound hardware: capture from a microphone and playback to a speaker in 16-bit
// PCM. Two backends: the sound system through Qt Multimedia, and WAV files (tests, machines
// without sound). Used on the main thread.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    // Whether something can be recorded from.
    virtual bool hasInput() const = 0;
    // Starts capturing in `format`; each `bufferBytes` of samples go to `handler` on the main
    // thread. Null with `error` when no input can deliver that.
    virtual std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format, int bufferBytes,
                                                       AudioCapture::BufferHandler handler,
                                                       QString* error = nullptr) = 0;
    // Starts a playback in `format`; null with `error` when no output can play it.
    virtual std::unique_ptr<AudioPlayback> startPlayback(const AudioFormat& format,
                                                         QString* error = nullptr) = 0;

    // The program's device: the one installed by setCurrent(), else the backend that the
    // setting $MIREVAL_AUDIO names: "file" (FileAudioDevice with $MIREVAL_AUDIO_INPUT and
    // $MIREVAL_AUDIO_OUTPUT) or anything else for the sound system.
    static AudioDevice& current();
    // Installs the program's device (null: back to the setting's choice on next use).
    static void setCurrent(std::unique_ptr<AudioDevice> device);
};

}  // namespace audio
