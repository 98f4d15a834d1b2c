/*
 * Starts Qt Multimedia captures and playbacks on the system's default input and output, which are
 * looked up anew at each call. Each request is checked first: a device must exist and must take
 * the rate and channels as 16-bit integers. It is then wrapped in QtCapture or QtPlayback, and
 * kept only when that object reports running.
 */
#include "platform/audio/QtAudioDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>

#include "platform/audio/QtCapture.h"
#include "platform/audio/QtPlayback.h"

namespace audio {

namespace {

QAudioFormat qtFormat(const AudioFormat& format) {
    QAudioFormat qt;
    qt.setSampleRate(format.sampleRate);
    qt.setChannelCount(format.channels);
    // Always Int16: only the rate and the channels come from the format.
    qt.setSampleFormat(QAudioFormat::Int16);
    return qt;
}

template <typename Stream>
std::unique_ptr<Stream> runningOrNull(std::unique_ptr<Stream> stream, const char* what,
                                      QString* error) {
    // A stream that did not start is destroyed here, and the caller gets null with the error.
    if (stream->isRunning()) {
        return stream;
    }
    if (error != nullptr) {
        *error = QStringLiteral("the sound system refused the %1").arg(QLatin1String(what));
    }
    return nullptr;
}

// Returns true when refused, with the reason in error: either there is no device at all, or the
// device does not support the Qt format.
bool refuse(const QAudioDevice& device, const AudioFormat& format, QString* error) {
    if (device.isNull()) {
        if (error != nullptr) {
            *error = QStringLiteral("no audio device");
        }
        return true;
    }
    if (!device.isFormatSupported(qtFormat(format))) {
        if (error != nullptr) {
            *error = QStringLiteral("%1 does not take %2 Hz with %3 channels")
                         .arg(device.description())
                         .arg(format.sampleRate)
                         .arg(format.channels);
        }
        return true;
    }
    return false;
}

}  // namespace

bool QtAudioDevice::hasInput() const {
    return !QMediaDevices::defaultAudioInput().isNull();
}

std::unique_ptr<AudioCapture> QtAudioDevice::startCapture(const AudioFormat& format,
                                                          int bufferBytes,
                                                          AudioCapture::BufferHandler handler,
                                                          QString* error) {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // A non-positive buffer size fails without setting error.
    if (bufferBytes <= 0 || refuse(device, format, error)) {
        return nullptr;
    }
    auto source = std::make_unique<QAudioSource>(device, qtFormat(format));
    return runningOrNull(
        std::make_unique<QtCapture>(std::move(source), bufferBytes, std::move(handler)),
        "microphone", error);
}

std::unique_ptr<AudioPlayback> QtAudioDevice::startPlayback(const AudioFormat& format,
                                                            QString* error) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (refuse(device, format, error)) {
        return nullptr;
    }
    auto sink = std::make_unique<QAudioSink>(device, qtFormat(format));
    return runningOrNull(std::make_unique<QtPlayback>(format, std::move(sink)), "speaker", error);
}

}  // namespace audio

// The entry of libmireval_qtaudio (QtAudioModule loads it and calls this by name).
extern "C" Q_DECL_EXPORT audio::AudioDevice* mireval_create_qt_audio_device() {
    // Returns an owned device; QtAudioModule::createDevice wraps it in a unique_ptr.
    return new audio::QtAudioDevice();
}
