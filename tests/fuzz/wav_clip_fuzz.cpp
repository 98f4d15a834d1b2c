// Voice files as the program reads them: a recording (WAV) encoded into a clip to send, a
// received clip (Ogg Speex) decoded into a WAV file to play, and a WAV file parsed by the
// player. Whatever a file holds, each reader ends in a result or a refusal; a clip the encoder
// made must decode, and a WAV file the decoder wrote must play.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/SpeexCodec.h"
#include "core/files/VoiceFileNames.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/WavFile.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

// Decodes a clip into a WAV file in folder; the player must take what the decoder wrote.
bool DecodeAndPlay(const std::string& folder, const std::string& clip) {
    static uint16_t counter = 0;
    std::string wav;
    int rate = 0, channels = 0, bits = 0, duration = 0;
    if (makeVoiceWavName(folder.c_str(), &counter, clip.c_str(), &wav, &rate, &channels, &bits,
                         &duration, kVoiceClipSecondsLimit) != 0) {
        return false;
    }
    audio::AudioFormat format;
    QByteArray samples;
    if (!audio::WavFile::read(QString::fromStdString(wav), &format, &samples)) {
        std::abort();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const std::string& folder = fuzz::RunFolder();
    fuzz::EmptyFolder(folder);

    // A WAV file for the player.
    audio::AudioFormat format;
    QByteArray samples;
    audio::WavFile::parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &format,
        &samples);

    // A recording to send: encoded into a clip, which must decode again.
    const std::string recording = folder + "recording.wav";
    WriteFile(recording, data, size);
    char clip[512];
    int duration = 0;
    if (EncodeVoiceClip(folder.c_str(), recording.c_str(), clip, sizeof clip, &duration) == 0 &&
        !DecodeAndPlay(folder, clip)) {
        std::abort();
    }

    // A received clip.
    const std::string received = folder + "received.ogg";
    WriteFile(received, data, size);
    DecodeAndPlay(folder, received);
    return 0;
}
