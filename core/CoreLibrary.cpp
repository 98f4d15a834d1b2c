/*
 * Exports the core's C entry points, which the loader finds by the names in CoreLibrary. Each
 * entry forwards its arguments unchanged to a core function, and the client entry hands out the
 * process's one ixmppClient object. The visibility macro keeps these four symbols visible while
 * everything else in the library stays hidden.
 */
#include "core/CoreLibrary.h"

#include "core/IXmppClient.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceFileNames.h"

// The library's entries; everything else in it is hidden.
#define MIREVAL_CORE_ENTRY extern "C" __attribute__((visibility("default")))

MIREVAL_CORE_ENTRY IXmppClient* mireval_core_client() {
    return ixmppClient;
}

MIREVAL_CORE_ENTRY int mireval_core_encode_voice_clip(const char* folder, const char* wavPath,
                                                      char* outPath, int length, int* duration) {
    return EncodeVoiceClip(folder, wavPath, outPath, length, duration);
}

MIREVAL_CORE_ENTRY int mireval_core_read_clip(const char* clipPath, int* rate, int* channels,
                                              int* duration, int maxSeconds) {
    return ReadSpeexClipInfo(clipPath, rate, channels, duration, maxSeconds);
}

MIREVAL_CORE_ENTRY int mireval_core_decode_clip(const char* clipPath, unsigned char* output,
                                                int capacity, int* rate, int* channels) {
    return DecodeSpeexClipFile(clipPath, output, capacity, rate, channels);
}

// The loader calls the entries through these types.
[[maybe_unused]] constexpr CoreLibrary::ClientFunction kClientEntry = &mireval_core_client;
// These pointers tie each entry to its CoreLibrary type, so a signature that drifts fails to
// compile instead of misbehaving when called through the looked-up pointer.
[[maybe_unused]] constexpr CoreLibrary::EncodeVoiceClipFunction kEncodeVoiceClipEntry =
    &mireval_core_encode_voice_clip;
[[maybe_unused]] constexpr CoreLibrary::ReadClipFunction kReadClipEntry = &mireval_core_read_clip;
[[maybe_unused]] constexpr CoreLibrary::DecodeClipFunction kDecodeClipEntry =
    &mireval_core_decode_clip;
