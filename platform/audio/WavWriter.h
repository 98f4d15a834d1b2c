#pragma once

#include <QFile>
#include <QString>

#include "platform/audio/AudioFormat.h"

namespace audio {

// Writes a WAV file piece by piece: the 44-byte header first, samples as they come, and the
// header's lengths patched when the file is finished.
class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or empties) the file and writes a header with no samples yet.
    bool open(const QString& path, const AudioFormat& format, QString* error = nullptr);
    // Appends samples; false when the file cannot take them.
    bool append(const QByteArray& samples);
    // Patches the lengths and closes the file; false when that failed.
    bool finish();
    bool isOpen() const { return file_.isOpen(); }
    qint64 dataBytes() const { return dataBytes_; }

  private:
    QFile file_;
    AudioFormat format_;
    qint64 dataBytes_ = 0;
};

}  // namespace audio
