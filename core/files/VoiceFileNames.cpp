/*
 * Builds voice-clip file names and encodes recordings into them. ReserveUniqueFile creates the
 * file exclusively, so a name is claimed before any audio is written. EncodeVoiceClip reserves the
 * name, copies it out, encodes into it, and removes the empty reservation when either later step
 * fails.
 */
#include "core/files/VoiceFileNames.h"
#include "core/files/SpeexCodec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/ClientResult.h"
#include "core/CopyTerminated.h"

namespace {

constexpr int kMaxSuffix = 10000;

std::string Hex(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%lx", value);
    return text;
}

}  // namespace

bool ReserveUniqueFile(const std::string& stem, const char* extension, std::string* path) {
    for (int suffix = 0; suffix < kMaxSuffix; ++suffix) {
        std::string candidate = stem;
        if (suffix > 0) {
            candidate += "_" + std::to_string(suffix);
        }
        candidate += extension;
        // O_EXCL makes open fail with EEXIST when the name exists, so check and creation are one
        // step. For example, a stem of "dir/5f" tries "dir/5f.ogg", then "dir/5f_1.ogg". Any other
        // error stops the search.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            *path = candidate;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool MakeVoiceClipName(const char* folder, std::time_t now, std::string* path) {
    // The folder is joined without a separator, so it must end with one for the clip to land
    // inside it.
    return ReserveUniqueFile(std::string(folder) + Hex(static_cast<unsigned long>(now)), ".ogg",
                             path);
}

int EncodeVoiceClip(const char* folder, const char* wavPath, char* outPath, int length,
                    int* duration) {
    if (wavPath == nullptr || outPath == nullptr || length <= 0) {
        return ResultBadArgument;
    }
    if (folder == nullptr || folder[0] == '\0') {
        return ResultNoFolder;
    }
    std::string name;
    if (!MakeVoiceClipName(folder, std::time(nullptr), &name)) {
        return ResultEncodeFailed;
    }
    if (!CopyTerminated(name, outPath, length)) {
        std::remove(name.c_str());
        return ResultBadArgument;
    }
    // The reserved file already exists, so a failed encode must remove it rather than leave an
    // empty clip.
    if (EncodeSpeexFile(wavPath, name.c_str(), duration) == 0) {
        std::remove(name.c_str());
        outPath[0] = '\0';
        return ResultEncodeFailed;
    }
    return ResultOk;
}
