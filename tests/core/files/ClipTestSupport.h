#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Helpers for the voice clip tests: test audio, files, Ogg packet lists and Debian's tools.
namespace cliptest {

struct OggPacketInfo {
    std::vector<unsigned char> data;
    int64_t granule = 0;
    int64_t packetNumber = 0;
    bool endOfStream = false;
    int page = 0;
};

// A speech-like signal: voiced syllables with a moving pitch, separated by near silence.
std::vector<int16_t> SpeechLikeSamples(int rate, int channels, double seconds);

std::vector<unsigned char> WavBytes(const std::vector<int16_t>& samples, int rate, int channels,
                                    int bitsPerSample = 16);

// A folder of the running test's own (created on first use), ending in a slash, so that tests
// never see each other's files whatever order they run in.
std::string TestFolder();
std::string PathInTestFolder(const std::string& name);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// All packets of the first logical stream of an Ogg file.
std::vector<OggPacketInfo> OggPackets(const std::vector<unsigned char>& file);

// Rewrites the first page's body (the Speex header) with `edit` and fixes its checksum.
std::vector<unsigned char> EditFirstPage(const std::vector<unsigned char>& file,
                                         void (*edit)(unsigned char* body));

// Runs a program with arguments, its output discarded; returns its exit status.
int RunTool(const std::vector<std::string>& arguments);

// Data bytes of a 16-bit WAV file whose header is 44 bytes long.
int WavDataBytes(const std::vector<unsigned char>& wav);

}  // namespace cliptest
