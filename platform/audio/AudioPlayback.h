#pragma once

#include <QByteArray>

namespace audio {

// A running playback on an audio device: samples written are queued and played in order; when
// the queue runs dry the device stays silent until more arrive (a call's late buffers).
class AudioPlayback {
  public:
    virtual ~AudioPlayback() = default;
    // Queues samples (whole frames of the playback's format); returns at once.
    virtual void write(const QByteArray& samples) = 0;
    // Microseconds of sound played so far.
    virtual qint64 playedMicroseconds() const = 0;
    // Bytes written but not played yet.
    virtual qint64 pendingBytes() const = 0;
    // Loudness from 0 (silent) to 1 (as written).
    virtual void setVolume(double volume) = 0;
    // Ends the playback and drops what was not played.
    virtual void stop() = 0;
};

}  // namespace audio
