/*
 * Builds and reads the canonical RIFF/WAVE layout for 16-bit PCM. header writes the fixed 44
 * bytes. parse walks the chunks after the 12-byte RIFF prologue until it finds a data chunk that
 * follows a valid fmt chunk. read and write wrap parse and header with QFile and report any
 * failure through fail into the optional error string.
 */
#include "platform/audio/WavFile.h"

#include <QFile>
#include <QtEndian>

namespace audio {

namespace {

void appendLE32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLE16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

quint32 readLE32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 readLE16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Fills in the message only when the caller asked for one, and returns false so that callers can
// return its result directly.
bool fail(QString* error, const QString& why) {
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

}  // namespace

QByteArray WavFile::header(const AudioFormat& format, quint32 dataBytes) {
    QByteArray out;
    out.reserve(kHeaderSize);
    out.append("RIFF");
    // The RIFF length counts everything after its own 8 bytes: the 36 header bytes that follow
    // plus the samples.
    appendLE32(out, dataBytes + 36);
    out.append("WAVEfmt ");
    // A fmt chunk body of 16 bytes, format tag 1; byte rate and block align below come from the
    // format's own helpers.
    appendLE32(out, 16);
    appendLE16(out, 1);  // linear PCM
    appendLE16(out, quint16(format.channels));
    appendLE32(out, quint32(format.sampleRate));
    appendLE32(out, quint32(format.bytesPerSecond()));
    appendLE16(out, quint16(format.bytesPerFrame()));
    // Bits per sample is always 16, the only depth parse accepts.
    appendLE16(out, 16);
    out.append("data");
    appendLE32(out, dataBytes);
    return out;
}

bool WavFile::parse(const QByteArray& bytes, AudioFormat* format, QByteArray* samples,
                    QString* error) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return fail(error, QStringLiteral("not a RIFF WAVE file"));
    }
    bool haveFormat = false;
    qsizetype at = 12;
    // Each chunk starts with an 8-byte id and little-endian length; a chunk header cut off by the
    // end of the file stops the walk.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = readLE32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // Both the declared length and the bytes actually present must cover 16, because
            // fields are read at offsets 0, 2, 4 and 14.
            if (size < 16 || body + 16 > bytes.size()) {
                return fail(error, QStringLiteral("short format chunk"));
            }
            // Offset 0 is the format tag (1 for PCM) and offset 14 is bits per sample.
            if (readLE16(bytes, body) != 1 || readLE16(bytes, body + 14) != 16) {
                return fail(error, QStringLiteral("not 16-bit linear PCM"));
            }
            format->channels = readLE16(bytes, body + 2);
            format->sampleRate = int(readLE32(bytes, body + 4));
            // Channels or a rate that fail validation leave haveFormat false, so a later data
            // chunk fails as samples before the format.
            haveFormat = format->isValid();
        } else if (id == "data") {
            if (!haveFormat) {
                return fail(error, QStringLiteral("samples before the format"));
            }
            // Takes the smaller of the declared length and what remains, then trims a partial
            // frame; for example, 1003 bytes of stereo (4 a frame) become 1000.
            const qsizetype available = qMin<qsizetype>(size, bytes.size() - body);
            *samples = bytes.mid(body, available - available % format->bytesPerFrame());
            return true;
        }
        // Chunk bodies are padded to even length, so an odd size skips one extra byte.
        at = body + size + (size % 2);
    }
    return fail(error, QStringLiteral("no samples"));
}

bool WavFile::read(const QString& path, AudioFormat* format, QByteArray* samples, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(error, file.errorString());
    }
    return parse(file.readAll(), format, samples, error);
}

bool WavFile::write(const QString& path, const AudioFormat& format, const QByteArray& samples,
                    QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(error, file.errorString());
    }
    // The sample count is cut to 32 bits for the header's length fields.
    const QByteArray bytes = header(format, quint32(samples.size())) + samples;
    if (file.write(bytes) != bytes.size()) {
        return fail(error, file.errorString());
    }
    return true;
}

}  // namespace audio
