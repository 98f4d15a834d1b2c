#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "platform/audio/AudioDevice.h"

namespace audio {

class FileCapture;

// The WAV-file backend. The microphone is a WAV file: each capture hears it from its start, in
// real time, and then nothing more (as a silent room); the speaker writes each playback, paced
// in real time, to its own file "playback-<n>.wav" in an output folder (or nowhere without one).
class FileAudioDevice : public AudioDevice {
  public:
    // `inputPath`: the WAV file to capture (empty: no input); `outputFolder`: where played
    // sound is written (empty: it is dropped).
    FileAudioDevice(QString inputPath, QString outputFolder);

    bool hasInput() const override;
    // Fails unless the input file holds samples of exactly `format`.
    std::unique_ptr<AudioCapture> startCapture(const AudioFormat& format, int bufferBytes,
                                               AudioCapture::BufferHandler handler,
                                               QString* error = nullptr) override;
    std::unique_ptr<AudioPlayback> startPlayback(const AudioFormat& format,
                                                 QString* error = nullptr) override;

    // Takes the microphone away from the captures running now: each reports an interruption.
    void interruptInput();
    // The file the latest playback wrote (empty when none, or without an output folder).
    QString lastPlaybackPath() const { return lastPlaybackPath_; }

  private:
    QList<QPointer<FileCapture>> captures_;
    QString inputPath_;
    QString outputFolder_;
    QString lastPlaybackPath_;
    int playbackCount_ = 0;
};

}  // namespace audio
