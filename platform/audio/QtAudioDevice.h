/*
 * The Qt Multimedia backend: every capture and playback goes to the sound system's default
 * devices, looked up at each call. Its factory function is exported for QtAudioModule to load.
 */
#pragma once

#include "platform/audio/AudioDevice.h"

namespace audio {

// The sound system's default microphone and speaker, through Qt Multimedia.
class QtAudioDevice : public AudioDevice {
  public:
    bool hasInput() const override;
    std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format, int bufferBytes,
                                               AudioCapture::BufferHandler handler,
                                               QString* error = nullptr) override;
    std::unique_ptr<AudioPlayback> startPlayback(const AudioFormat& format,
                                                 QString* error = nullptr) override;
};

}  // namespace audio
