#pragma once

#include <QString>

#include <memory>

#include "platform/audio/AudioDevice.h"

namespace audio {

// The sound system's backend lives in a library of its own, loaded on first use: Qt Multimedia
// and the sound server's libraries behind it would otherwise be loaded and bound at every start,
// before the window first paints.
class QtAudioModule {
  public:
    // The file name of that library.
    static const char* const LibraryName;
    // The name of the function in it that makes a QtAudioDevice (no arguments, owned result).
    static const char* const FactoryName;

    // A device of the sound system. When its library cannot be loaded, a device that has no
    // input and refuses every playback, with the loader's error.
    static std::unique_ptr<AudioDevice> createDevice();
};

}  // namespace audio
