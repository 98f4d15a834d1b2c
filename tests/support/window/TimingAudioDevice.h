#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <cstdio>
#include <memory>

#include "platform/audio/AudioDevice.h"

// The file audio backend with a log of a call's timing, for the call bench: when its capture
// started, when each capture buffer went to the program, and when the first sample of each
// marked tone burst in the other side's voice was played. Times are CLOCK_MONOTONIC
// nanoseconds, comparable between the processes of one machine. One line each, flushed:
//
//   capture T            a capture started: its sample n counts as heard at T + n / 8000 s
//   pushed K T           capture buffer K (from 0) was handed to the program at T
//   played P OFFSET T    a call playback played the first sample of a burst of pitch index P,
//                        OFFSET bytes into what it was given; seen at T, on the thread that
//                        feeds the playback, when it next asks for the queue's length
//   received BYTES       a call playback ended, given BYTES in all
//
// The microphone for it is markedMicrophone(): silence with a 0.1 s burst every 0.9 s (so the
// bursts fall at every place of the 0.4 s capture buffers), their pitches taking turns among
// BurstPitches, which no call tone uses. A call playback is one started off the main thread.
class TimingAudioDevice : public audio::AudioDevice {
  public:
    static constexpr double BurstPeriodSeconds = 0.9;
    static constexpr double BurstSeconds = 0.1;
    static constexpr double FirstBurstSeconds = 0.05;
    static constexpr double BurstPitches[] = {700, 1100};
    static constexpr int PitchCount = 2;

    // `seconds` of the microphone's sound (8000 Hz mono PCM).
    static QByteArray markedMicrophone(double seconds);
    // Where burst `index` starts in the microphone, in seconds; its pitch is index % PitchCount.
    static double burstStart(int index) { return FirstBurstSeconds + index * BurstPeriodSeconds; }

    // Logs to `logPath` what passes through `device`.
    TimingAudioDevice(std::unique_ptr<audio::AudioDevice> device, const QString& logPath);
    ~TimingAudioDevice() override;

    bool hasInput() const override;
    std::unique_ptr<audio::AudioCapture> startCapture(const audio::AudioFormat& format,
                                                      int bufferBytes,
                                                      audio::AudioCapture::BufferHandler handler,
                                                      QString* error = nullptr) override;
    std::unique_ptr<audio::AudioPlayback> startPlayback(const audio::AudioFormat& format,
                                                        QString* error = nullptr) override;

    // CLOCK_MONOTONIC now, in nanoseconds.
    static qint64 now();
    // Appends a line (any thread).
    void log(const QByteArray& line);

  private:
    std::unique_ptr<audio::AudioDevice> device_;
    QMutex mutex_;
    std::FILE* file_ = nullptr;
};
