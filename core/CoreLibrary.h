#pragma once

class IXmppClient;

// The protocol core as a library of its own (libmireval_core.so, built from the same sources as
// the core the tests link), which the program loads when it first needs the core: gloox, GnuTLS,
// the codecs and the libraries behind them would otherwise all be loaded and bound before the
// window first paints. Its two entries are looked up by these names.
struct CoreLibrary {
    static constexpr const char* FileName = "libmireval_core.so";
    // IXmppClient* (): the library's one client object (its ixmppClient).
    static constexpr const char* ClientEntry = "mireval_core_client";
    using ClientFunction = IXmppClient* (*)();
    // EncodeVoiceClip of core/files/VoiceFileNames.h, callable from any thread.
    static constexpr const char* EncodeVoiceClipEntry = "mireval_core_encode_voice_clip";
    using EncodeVoiceClipFunction = int (*)(const char* folder, const char* wavPath, char* outPath,
                                            int length, int* duration);
    // ReadSpeexClipInfo and DecodeSpeexClipFile of core/files/SpeexCodec.h.
    static constexpr const char* ReadClipEntry = "mireval_core_read_clip";
    using ReadClipFunction = int (*)(const char* clipPath, int* rate, int* channels, int* duration,
                                     int maxSeconds);
    static constexpr const char* DecodeClipEntry = "mireval_core_decode_clip";
    using DecodeClipFunction = int (*)(const char* clipPath, unsigned char* output, int capacity,
                                       int* rate, int* channels);
};
