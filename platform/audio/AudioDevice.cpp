/*
 * Holds the program's one audio device in a function-local static. current() creates the device
 * lazily on first use, choosing a backend from environment variables; setCurrent() replaces it,
 * and installing null makes the next current() choose again.
 */
#include "platform/audio/AudioDevice.h"

#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/QtAudioModule.h"

namespace audio {

namespace {

std::unique_ptr<AudioDevice>& installedDevice() {
    static std::unique_ptr<AudioDevice> device;
    return device;
}

std::unique_ptr<AudioDevice> deviceFromSetting() {
    // Only the exact text "file" selects WAV files; any other value, or an unset variable, gives
    // the Qt Multimedia device.
    if (qEnvironmentVariable("MIREVAL_AUDIO") == QLatin1String("file")) {
        return std::make_unique<FileAudioDevice>(qEnvironmentVariable("MIREVAL_AUDIO_INPUT"),
                                                 qEnvironmentVariable("MIREVAL_AUDIO_OUTPUT"));
    }
    return QtAudioModule::createDevice();
}

}  // namespace

AudioDevice& AudioDevice::current() {
    std::unique_ptr<AudioDevice>& device = installedDevice();
    if (!device) {
        device = deviceFromSetting();
    }
    return *device;
}

void AudioDevice::setCurrent(std::unique_ptr<AudioDevice> device) {
    installedDevice() = std::move(device);
}

}  // namespace audio
