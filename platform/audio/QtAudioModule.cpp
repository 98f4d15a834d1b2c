/*
 * Loads the Qt sound backend's library by name when a device is asked for, then calls its exported
 * factory. When the library or the symbol cannot be resolved, it logs a warning and hands back a
 * device that refuses everything with the loader's error.
 */
#include "platform/audio/QtAudioModule.h"

#include <QtDebug>

#include "platform/foundation/PluginLibrary.h"

namespace audio {

const char* const QtAudioModule::LibraryName = "libmireval_qtaudio.so";
const char* const QtAudioModule::FactoryName = "mireval_create_qt_audio_device";

namespace {

using Factory = AudioDevice* (*)();

// Stands in for the sound system when its library is missing: nothing to record from, and
// each start fails with the reason.
class UnavailableDevice : public AudioDevice {
  public:
    explicit UnavailableDevice(QString reason) : reason_(std::move(reason)) {}

    bool hasInput() const override { return false; }
    std::unique_ptr<AudioCapture> startCapture(const AudioFormat&, int, AudioCapture::BufferHandler,
                                               QString* error = nullptr) override {
        // Both starts return null, setting error to the saved reason when an error string is
        // given.
        return refuse<AudioCapture>(error);
    }
    std::unique_ptr<AudioPlayback> startPlayback(const AudioFormat&,
                                                 QString* error = nullptr) override {
        return refuse<AudioPlayback>(error);
    }

  private:
    template <typename T>
    std::unique_ptr<T> refuse(QString* error) const {
        if (error != nullptr)
            *error = reason_;
        return nullptr;
    }

    QString reason_;
};

}  // namespace

std::unique_ptr<AudioDevice> QtAudioModule::createDevice() {
#ifdef MIREVAL_QTAUDIO_LIBRARY
    // A build may pass the library's path as MIREVAL_QTAUDIO_LIBRARY; without it, an empty path is
    // passed.
    const char* buildPath = MIREVAL_QTAUDIO_LIBRARY;
#else
    const char* buildPath = "";
#endif
    QString error;
    auto factory = reinterpret_cast<Factory>(
        foundation::PluginLibrary::resolve(LibraryName, buildPath, FactoryName, &error));
    if (factory == nullptr) {
        qWarning().noquote() << "audio: no sound system:" << error;
        return std::make_unique<UnavailableDevice>(error);
    }
    // The factory returns a new device that the caller owns.
    return std::unique_ptr<AudioDevice>(factory());
}

}  // namespace audio
