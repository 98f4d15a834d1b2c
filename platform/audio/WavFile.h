#pragma once

#include <QByteArray>
#include <QString>

#include "platform/audio/AudioFormat.h"

namespace audio {

// WAV files of 16-bit PCM: the 44-byte header that clips are written with, and reading of any
// RIFF layout that carries such samples (extra chunks are skipped).
class WavFile {
  public:
    static constexpr int kHeaderSize = 44;

    // The 44-byte little-endian header for `dataBytes` of samples in `format`.
    static QByteArray header(const AudioFormat& format, quint32 dataBytes);
    // Parses a whole file's bytes; false with `error` unless it is 16-bit PCM. A data chunk
    // longer than the file (a header never patched) gives the samples that are there.
    static bool parse(const QByteArray& bytes, AudioFormat* format, QByteArray* samples,
                      QString* error = nullptr);
    // Reads the file at `path` as parse() does.
    static bool read(const QString& path, AudioFormat* format, QByteArray* samples,
                     QString* error = nullptr);
    // Writes header and samples to `path` in one go.
    static bool write(const QString& path, const AudioFormat& format, const QByteArray& samples,
                      QString* error = nullptr);
};

}  // namespace audio
