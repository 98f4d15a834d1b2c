/*
 * Streams a WAV file. open writes a header that claims zero sample bytes. append writes samples
 * and counts them in dataBytes_. finish seeks back, rewrites the header with that count, then
 * flushes and closes. The destructor calls finish, so a writer destroyed unfinished still patches
 * its header.
 */
#include "platform/audio/WavWriter.h"

#include "platform/audio/WavFile.h"

namespace audio {

WavWriter::~WavWriter() {
    finish();
}

bool WavWriter::open(const QString& path, const AudioFormat& format, QString* error) {
    // Opening again first finishes any file that is already open.
    finish();
    file_.setFileName(path);
    format_ = format;
    dataBytes_ = 0;
    const QByteArray header = WavFile::header(format, 0);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file_.write(header) != header.size()) {
        if (error != nullptr) {
            *error = file_.errorString();
        }
        // A failed open leaves the writer closed, so append refuses samples and finish reports
        // success with nothing to do.
        file_.close();
        return false;
    }
    return true;
}

bool WavWriter::append(const QByteArray& samples) {
    if (!file_.isOpen() || file_.write(samples) != samples.size()) {
        return false;
    }
    dataBytes_ += samples.size();
    return true;
}

bool WavWriter::finish() {
    if (!file_.isOpen()) {
        return true;
    }
    const QByteArray header = WavFile::header(format_, quint32(dataBytes_));
    const bool patched = file_.seek(0) && file_.write(header) == header.size();
    const bool flushed = file_.flush();
    file_.close();
    return patched && flushed;
}

}  // namespace audio
