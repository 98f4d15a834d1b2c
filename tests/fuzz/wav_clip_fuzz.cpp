// Voice files as the program reads them: a recording (WAV) encoded into a clip to send, a
// received clip (Ogg Speex) read for its length and decoded in memory to play, and a WAV file
// parsed by the player. Whatever a file holds, each reader ends in a result or a refusal; a clip
// the encoder made must read and decode, and a clip decodes to no more sound than it claims.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Reads a clip's length and decodes it into room for a second more than that, as the chat does
// to play it; false when either refuses it.
bool ReadAndDecode(const std::string& clip) {
    int rate = 0, channels = 0, seconds = 0;
    if (ReadSpeexClipInfo(clip.c_str(), &rate, &channels, &seconds, kVoiceClipSecondsLimit) != 1) {
        return false;
    }
    if (rate <= 0 || channels < 1 || channels > 2 || seconds < 1 ||
        seconds > kVoiceClipSecondsLimit) {
        std::abort();
    }
    const int64_t room = int64_t(seconds + 1) * rate * channels * 2;
    if (room > INT32_MAX) {
        return false;  // the chat refuses such a clip too
    }
    const int capacity = static_cast<int>(room);
    // Not zeroed: pages the decoder never writes are never touched.
    const std::unique_ptr<unsigned char[]> pcm(new unsigned char[size_t(capacity)]);
    int decodedRate = 0, decodedChannels = 0;
    const int decoded =
        DecodeSpeexClipFile(clip.c_str(), pcm.get(), capacity, &decodedRate, &decodedChannels);
    if (decoded < 0 || decoded > capacity) {
        std::abort();
    }
    return decoded > 0;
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
        !ReadAndDecode(clip)) {
        std::abort();
    }

    // A received clip.
    const std::string received = folder + "received.ogg";
    WriteFile(received, data, size);
    ReadAndDecode(received);
    return 0;
}
