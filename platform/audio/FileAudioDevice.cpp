/*
 * Serves captures from a WAV file and writes playbacks to numbered WAV files. Each capture reads
 * the input file anew and converts it to the format asked for. It is tracked through a QPointer so
 * interruptInput() can reach the captures still alive. Each playback gets the next number in the
 * output folder.
 */
#include "platform/audio/FileAudioDevice.h"

#include <QDir>
#include <QFileInfo>

#include "platform/audio/FileCapture.h"
#include "platform/audio/FilePlayback.h"
#include "platform/audio/SampleConverter.h"
#include "platform/audio/WavFile.h"

namespace audio {

FileAudioDevice::FileAudioDevice(QString inputPath, QString outputFolder)
    : inputPath_(std::move(inputPath)), outputFolder_(std::move(outputFolder)) {}

bool FileAudioDevice::hasInput() const {
    return !inputPath_.isEmpty() && QFileInfo::exists(inputPath_);
}

std::unique_ptr<AudioCapture> FileAudioDevice::startCapture(const AudioFormat& format,
                                                            int bufferBytes,
                                                            AudioCapture::BufferHandler handler,
                                                            QString* error) {
    AudioFormat inputFormat;
    QByteArray samples;
    QString why;
    if (!hasInput()) {
        why = QStringLiteral("no input file");
    } else if (WavFile::read(inputPath_, &inputFormat, &samples, &why)) {
        // A recording of any rate and channels serves: it is heard as the format asked for.
        samples = SampleConverter::convert(samples, inputFormat, format);
    }
    // An invalid format or a non-positive buffer size also fails, reported as "no buffer size"
    // when no read error was set.
    if (!why.isEmpty() || bufferBytes <= 0 || !format.isValid()) {
        if (error != nullptr) {
            *error = why.isEmpty() ? QStringLiteral("no buffer size") : why;
        }
        return nullptr;
    }
    auto capture = std::make_unique<FileCapture>(format, samples, bufferBytes, std::move(handler));
    // Captures already destroyed have left null pointers; they are pruned before the new one is
    // tracked, while the caller owns it.
    captures_.removeAll(nullptr);
    captures_.append(capture.get());
    return capture;
}

void FileAudioDevice::interruptInput() {
    // The list is emptied before any handler runs, so a capture started by a handler is not
    // interrupted in this pass, and a capture destroyed by an earlier handler is skipped.
    const QList<QPointer<FileCapture>> running = std::exchange(captures_, {});
    for (const QPointer<FileCapture>& capture : running) {
        if (capture != nullptr) {
            capture->interrupt();
        }
    }
}

std::unique_ptr<AudioPlayback> FileAudioDevice::startPlayback(const AudioFormat& format,
                                                              QString* error) {
    QString path;
    if (!outputFolder_.isEmpty()) {
        QDir().mkpath(outputFolder_);
        path =
            QDir(outputFolder_).filePath(QStringLiteral("playback-%1.wav").arg(++playbackCount_));
    }
    auto playback = std::make_unique<FilePlayback>(format, path);
    if (!format.isValid() || !playback->isOpen()) {
        if (error != nullptr) {
            *error = QStringLiteral("cannot write %1").arg(path);
        }
        return nullptr;
    }
    lastPlaybackPath_ = path;
    return playback;
}

}  // namespace audio
