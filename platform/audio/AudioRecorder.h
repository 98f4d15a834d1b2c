#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/WavWriter.h"

namespace audio {

class AudioDevice;

// Records from an audio device into a WAV file with the 44-byte header, at a given rate and
// channel count, and meters the level of what it hears. Main thread only.
class AudioRecorder {
  public:
    using FinishedHandler = std::function<void(bool successfully)>;

    // A recorder for the file at `path`; `device` null: AudioDevice::current()
    // when recording starts.
    AudioRecorder(QString path, const AudioFormat& format, AudioDevice* device = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Creates the file with an empty header; false with `error` when it cannot be written.
    bool prepareToRecord(QString* error = nullptr);
    // Starts, or resumes after pause(); prepares first when needed. False with `error` when
    // the file or the input failed.
    bool record(QString* error = nullptr);
    // Stops listening; record() continues the same file.
    void pause();
    // Finishes the file and reports to the finished handler (false when writing failed).
    void stop();
    bool isRecording() const { return capture_ != nullptr; }
    // Seconds of sound in the file so far.
    double currentTime() const;
    // Level of the latest buffer heard, in decibels below full scale (-160 for silence, 0 at
    // the loudest): the mean power and the peak.
    float averagePower() const { return averagePower_; }
    float peakPower() const { return peakPower_; }
    // Told once when stop() finishes the file, or when writing fails while recording.
    void setFinishedHandler(FinishedHandler handler) { finished_ = std::move(handler); }
    // Told when the input goes away while recording: the recorder is then paused, the file
    // still open (record() continues it, stop() finishes it).
    void setInterruptionHandler(std::function<void()> handler) {
        interrupted_ = std::move(handler);
    }
    QString path() const { return path_; }
    AudioFormat format() const { return format_; }

  private:
    // The device given at construction, else the program's device of the moment.
    AudioDevice& device() const;
    void take(const QByteArray& samples);
    void meter(const QByteArray& samples);
    void finish(bool successfully);
    void interrupt();

    QString path_;
    AudioFormat format_;
    AudioDevice* device_;
    WavWriter writer_;
    std::unique_ptr<AudioCapture> capture_;
    FinishedHandler finished_;
    std::function<void()> interrupted_;
    float averagePower_ = -160.0F;
    float peakPower_ = -160.0F;
};

}  // namespace audio
