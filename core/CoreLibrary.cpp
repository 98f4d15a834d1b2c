#include "core/CoreLibrary.h"

#include "core/IXmppClient.h"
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

// The loader calls the entries through these types.
[[maybe_unused]] constexpr CoreLibrary::ClientFunction kClientEntry = &mireval_core_client;
[[maybe_unused]] constexpr CoreLibrary::EncodeVoiceClipFunction kEncodeVoiceClipEntry =
    &mireval_core_encode_voice_clip;
