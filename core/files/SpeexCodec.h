#pragma once

#include "core/files/CodecStream.h"
#include "core/files/EncodeSpeexFile.h"

#include <ogg/ogg.h>
#include <speex/speex_stereo.h>

// Voice clips as Speex in Ogg: one logical stream holding the 80-byte Speex header, an empty
// comment packet and one Speex frame per packet, VBR and DTX on, complexity 3. Samples are
// 16-bit signed little-endian, channels interleaved. Status texts go to the standard error.

// Encodes `length` bytes of raw PCM into one complete in-memory clip in `output`. Returns the
// clip's length, or 0 when an argument is unusable, the output is too small or encoding fails.
int EncodeSpeexBuffer(unsigned char* output, int capacity, const unsigned char* pcm, int length,
                      int rate, int channels, int bits);

// Encodes the raw PCM of `source` into a clip written to `sink`. Returns the bytes written to
// `sink`, or 0 on failure (rate below 6001 or above 48000, channels other than 1 or 2, a sink
// that cannot take a page).
int EncodeSpeexStream(CodecStream& source, CodecStream& sink, int rate, int channels,
                      int* duration);

// The default longest clip the decoder accepts, in seconds: a received clip is untrusted, and a
// few kilobytes of silence frames can claim hours of audio.
inline constexpr int kVoiceClipSecondsLimit = 600;

// Decodes the clip at `clipPath` into the WAV file `wavPath` and sets rate, channels, bits
// and duration (seconds, may be null). Returns 1 on success; 0 when an out pointer is null,
// the clip cannot be read, is not a complete Speex stream, holds more than `maxSeconds` of
// audio (or more than a WAV file can), or the WAV file cannot be written, and then no WAV file
// is left behind. The decoders print why a clip fails to the standard error stream, and the
// format they decode only when MIREVAL_CODEC_VERBOSE is set (to anything but 0).
int DecodeSpeexFileToWav(const char* clipPath, const char* wavPath, int* rate, int* channels,
                         int* bits, int* duration, int maxSeconds);

// Reads what the clip at `clipPath` holds without decoding it: the rate and channels of its
// Speex header and its length in whole seconds (at least 1) from the last granule position of
// its stream. Returns 1; 0 when an out pointer is null, the file cannot be read, holds no
// complete Speex stream (header to end of stream) or claims more than `maxSeconds` of audio.
// Its cost grows with the clip's bytes only, whatever the length it claims.
int ReadSpeexClipInfo(const char* clipPath, int* rate, int* channels, int* duration,
                      int maxSeconds);

// Decodes the clip at `clipPath` into PCM in `output` (decoding stops writing at `capacity`) and
// sets rate and channels. Returns the PCM bytes stored; 0 when a pointer is null, capacity < 1,
// or the clip cannot be read or decoded or is longer than kVoiceClipSecondsLimit.
int DecodeSpeexClipFile(const char* clipPath, unsigned char* output, int capacity, int* rate,
                        int* channels);

// Decodes an in-memory clip into PCM. Returns the PCM bytes stored in `output` (decoding stops
// writing at `capacity`), or 0 when length <= 4, a pointer is null, capacity < 1 or the clip
// cannot be decoded or is longer than kVoiceClipSecondsLimit.
int DecodeSpeexBuffer(const unsigned char* clip, int length, unsigned char* output, int capacity,
                      int* rate, int* channels, int* bits);

// Decodes the clip of `source` into PCM written to `sink`. Sets rate and channels from the
// Speex header and bits to 16. Returns the PCM bytes stored, or -1 when `source` holds no
// complete Speex stream or more than `maxSeconds` of audio.
int DecodeSpeexStream(CodecStream& source, CodecStream& sink, int* rate, int* channels, int* bits,
                      int maxSeconds);

// Checks a Speex header packet and creates its decoder state (perceptual enhancement per
// `enhance`). `rate` 0 and `channels` -1 take the header's values; channels other than 1
// install the in-band stereo handler on `stereo`. Returns the state, or null after printing
// why. Unless `quiet`, prints the format it decodes.
void* ReadSpeexHeader(const unsigned char* packet, int bytes, int enhance, int* frameSize,
                      int* granuleFrameSize, int* rate, int* framesPerPacket, int forcedMode,
                      int* channels, SpeexStereoState* stereo, int* extraHeaders, int quiet);

// Reads one frame of `frames` samples per channel of 16-bit little-endian PCM into `frame`,
// zero-filling what the source did not hold. Returns the whole samples per channel read.
int ReadPcmFrame(CodecStream& source, int frames, int channels, short* frame);

// Writes one Ogg page to `sink`. Returns the bytes stored; fewer than the page's header and
// body means the sink is full or failing.
int WriteOggPage(const ogg_page& page, CodecStream& sink);
