/*
 * Builds test inputs for the clip tests and checks their outputs. A repeatable speech-like signal
 * feeds a WAV writer, and files can be read and written whole. An Ogg file can be split into
 * packets that record the page each one completes on, and its first page can be edited while its
 * checksum stays valid. Command-line tools run with their output discarded. The WAV writer and
 * WavDataBytes agree on a 44-byte header whose data size sits at offset 40.
 */
#include "ClipTestSupport.h"

#include <fcntl.h>
#include <ogg/ogg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace cliptest {

namespace {

// Writes little-endian, low byte first, so 0x1234 in two bytes gives 0x34 and then 0x12.
void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<int16_t> SpeechLikeSamples(int rate, int channels, double seconds) {
    // The frame count is truncated: 8000 Hz for 0.25 s gives 2000 frames, each holding one sample
    // per channel.
    const int frames = static_cast<int>(rate * seconds);
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * channels);
    // The noise generator starts from a fixed seed, so every call with the same arguments returns
    // the same samples.
    uint32_t noise = 12345;
    double phase = 0;
    for (int n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        // A syllable starts every 0.3 s: 0.2 s under a squared sine envelope, then 0.1 s of
        // silence.
        const double syllable = std::fmod(t, 0.3);
        const double envelope =
            syllable < 0.2 ? std::pow(std::sin(std::numbers::pi * syllable / 0.2), 2) : 0;
        const double pitch = 140 + 40 * std::sin(2 * std::numbers::pi * 1.3 * t);
        // Phase is accumulated rather than computed from t, so the wave stays continuous while the
        // pitch moves between 100 and 180 Hz.
        phase += 2 * std::numbers::pi * pitch / rate;
        double voiced = 0;
        for (int h = 1; h <= 12; ++h) {
            // Harmonics near 700 and 1800 Hz are raised by two Gaussian peaks, and each harmonic
            // is also weighted by 1/h.
            const double formant = std::exp(-std::pow((h * pitch - 700) / 400, 2)) +
                                   0.5 * std::exp(-std::pow((h * pitch - 1800) / 500, 2));
            voiced += (0.15 + formant) / h * std::sin(h * phase);
        }
        noise = noise * 1664525u + 1013904223u;
        // The top 16 bits are scaled to [-0.5, 0.5) and then by 0.01, so hiss changes a sample by
        // at most about 15.
        const double hiss = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.01;
        const double value = 9000 * envelope * voiced + 3000 * hiss;
        for (int c = 0; c < channels; ++c) {
            // Channels after the first carry 0.7 of the first channel's value.
            const double channelValue = c == 0 ? value : 0.7 * value;
            samples.push_back(static_cast<int16_t>(std::clamp(channelValue, -32768.0, 32767.0)));
        }
    }
    return samples;
}

std::vector<unsigned char> WavBytes(const std::vector<int16_t>& samples, int rate, int channels,
                                    int bitsPerSample) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: 36 header bytes plus the data.
    PutLe(out, dataBytes + 36, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<uint32_t>(channels), 2);
    PutLe(out, static_cast<uint32_t>(rate), 4);
    // For 8000 Hz mono at 16 bits, the byte rate is 16000 and the block align is 2.
    PutLe(out, static_cast<uint32_t>(rate * channels * bitsPerSample / 8), 4);
    PutLe(out, static_cast<uint32_t>(channels * bitsPerSample / 8), 2);
    PutLe(out, static_cast<uint32_t>(bitsPerSample), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (int16_t sample : samples) {
        PutLe(out, static_cast<uint16_t>(sample), 2);
    }
    return out;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::vector<OggPacketInfo> OggPackets(const std::vector<unsigned char>& file) {
    std::vector<OggPacketInfo> packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole file goes into the sync buffer in one piece, so every page is read straight from
    // it.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_stream_state stream;
    bool started = false;
    ogg_page page;
    int pageIndex = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            // The stream takes the serial number of the first page, so the file is read as a
            // single logical stream.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            OggPacketInfo info;
            info.data.assign(packet.packet, packet.packet + packet.bytes);
            info.granule = packet.granulepos;
            info.packetNumber = packet.packetno;
            info.endOfStream = packet.e_o_s != 0;
            // A packet gets the index of the page on which it completes, because packets come out
            // only after that page goes in.
            info.page = pageIndex;
            packets.push_back(std::move(info));
        }
        ++pageIndex;
    }
    if (started) {
        ogg_stream_clear(&stream);
    }
    ogg_sync_clear(&sync);
    return packets;
}

std::vector<unsigned char> EditFirstPage(const std::vector<unsigned char>& file,
                                         void (*edit)(unsigned char* body)) {
    std::vector<unsigned char> copy = file;
    // Byte 26 of an Ogg page header is its segment count; the header is 27 bytes plus one lacing
    // value per segment, and the lacing values add up to the body length.
    const int segments = copy[26];
    ogg_page page;
    page.header = copy.data();
    page.header_len = 27 + segments;
    page.body = copy.data() + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < segments; ++i) {
        page.body_len += copy[27 + i];
    }
    edit(page.body);
    // The CRC is recomputed over the edited page, so readers see the edit instead of a page that
    // fails its check.
    ogg_page_checksum_set(&page);
    return copy;
}

int RunTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The child's output goes to /dev/null, execvp searches PATH for the first argument, and
        // 127 is the exit code when the tool cannot start.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // This is the tool's exit code, or -1 when it ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WavDataBytes(const std::vector<unsigned char>& wav) {
    if (wav.size() < 44) {
        return -1;
    }
    // Reads the little-endian data size at offset 40, where WavBytes writes it.
    return static_cast<int>(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24);
}

}  // namespace cliptest
