#pragma once

#include <QtGlobal>

namespace audio {

// Linear PCM, 16-bit signed little-endian samples, interleaved channels: the one sample format
// of voice clips, system sounds and calls.
struct AudioFormat {
    int sampleRate = 8000;
    int channels = 1;

    // The format of call capture and playback: 8000 Hz mono.
    static AudioFormat call() { return {8000, 1}; }

    // Bytes of one frame (one sample of every channel).
    int bytesPerFrame() const { return channels * 2; }
    qint64 bytesPerSecond() const { return qint64(sampleRate) * bytesPerFrame(); }
    // Whole frames' bytes in `microseconds` of sound.
    qint64 bytesForMicroseconds(qint64 microseconds) const {
        return microseconds * sampleRate / 1000000 * bytesPerFrame();
    }
    qint64 microsecondsForBytes(qint64 bytes) const {
        return bytesPerSecond() > 0 ? bytes * 1000000 / bytesPerSecond() : 0;
    }
    bool isValid() const { return sampleRate > 0 && channels > 0; }
    bool operator==(const AudioFormat&) const = default;
};

}  // namespace audio
