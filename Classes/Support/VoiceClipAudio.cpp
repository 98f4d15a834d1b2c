/*
 * Measures and decodes voice clips. Files starting with the Ogg mark "OggS" go through the Speex
 * decoder; any other file goes through the audio player, or is returned as its raw bytes.
 */
#include "Classes/Support/VoiceClipAudio.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

#include "core/files/SpeexCodec.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/WavFile.h"

bool VoiceClipAudio::isReceivedClip(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "OggS";
}

int VoiceClipAudio::seconds(const QString& path) {
    if (!QFileInfo(path).isFile())
        return 0;
    if (isReceivedClip(path)) {
        int rate = 0, channels = 0, duration = 0;
        // The info reader signals success with 1; any other result gives 0 seconds.
        return ReadSpeexClipInfo(QFile::encodeName(path).constData(), &rate, &channels, &duration,
                                 kVoiceClipSecondsLimit) == 1
                   ? duration
                   : 0;
    }
    audio::AudioPlayer player;
    const double duration = player.loadFile(path) ? player.duration() : 0;
    // Durations above a second are truncated, so 2.7 gives 2; any positive duration up to one
    // second gives 1.
    if (duration > 1.0)
        return static_cast<int>(duration);
    return duration > 0 ? 1 : 0;
}

QByteArray VoiceClipAudio::wav(const QString& path) {
    if (!isReceivedClip(path)) {
        QFile file(path);
        // A non-Ogg file is returned byte for byte, with no header added.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    const QByteArray name = QFile::encodeName(path);
    int rate = 0, channels = 0, claimed = 0;
    if (ReadSpeexClipInfo(name.constData(), &rate, &channels, &claimed, kVoiceClipSecondsLimit) !=
        1)
        return {};
    // A second more than the pages claim leaves room for their rounding.
    const qint64 capacity = qint64(claimed + 1) * rate * channels * 2;
    // Capacity counts two bytes per sample per channel: 3 claimed seconds at 8000 Hz mono reserve
    // 4 × 8000 × 2 = 64000 bytes. Sizes that pass INT_MAX once the header is added are refused.
    if (capacity > INT_MAX - audio::WavFile::kHeaderSize)
        return {};
    QByteArray bytes(audio::WavFile::kHeaderSize + capacity, Qt::Uninitialized);
    const int decoded = DecodeSpeexClipFile(
        name.constData(),
        reinterpret_cast<unsigned char*>(bytes.data()) + audio::WavFile::kHeaderSize,
        static_cast<int>(capacity), &rate, &channels);
    if (decoded <= 0)
        return {};
    // The buffer is trimmed to what was decoded and its spare capacity freed, then the reserved
    // first bytes are replaced by a header with the decoded rate, channels and length.
    bytes.resize(audio::WavFile::kHeaderSize + decoded);
    bytes.squeeze();
    bytes.replace(0, audio::WavFile::kHeaderSize,
                  audio::WavFile::header({rate, channels}, quint32(decoded)));
    return bytes;
}
