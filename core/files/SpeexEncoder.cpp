/*
 * Encodes 16-bit little-endian PCM read from one CodecStream into an Ogg Speex stream written to
 * another, returning the bytes written or 0 on failure. EncodeSpeexStream picks the Speex mode
 * from the rate, fills the Speex header, creates the encoder and an Ogg stream, and writes the
 * header packet and an empty comment packet, each flushed onto its own page. EncodeFrames then
 * turns every frame into one packet. The OggStream and Bits holders and the encoder deleter
 * release libogg and Speex state on every return path. EncodeSpeexBuffer runs the same path over
 * memory buffers.
 */
#include "core/files/SpeexCodec.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// The frame buffer holds frameSize * channels samples. EncodeSpeexStream rejects any mode whose
// frame would not fit, which also keeps ReadPcmFrame's raw buffer, twice this size in bytes, large
// enough.
constexpr int kMaxFrameSamples = 2000;
constexpr int kMaxPacketBytes = 2000;
constexpr int kComplexity = 3;
constexpr int kMinRate = 6001;
constexpr int kMaxRate = 48000;

// For example, 8000 gives narrowband, 16000 gives wideband, and 32000 or 48000 give
// ultra-wideband. A rate of 6000 or 0 gives null, which makes EncodeSpeexStream return 0.
const SpeexMode* ModeForRate(int rate) {
    if (rate < kMinRate || rate > kMaxRate) {
        return nullptr;
    }
    if (rate > 25000) {
        return speex_lib_get_mode(SPEEX_MODEID_UWB);
    }
    if (rate > 12500) {
        return speex_lib_get_mode(SPEEX_MODEID_WB);
    }
    return speex_lib_get_mode(SPEEX_MODEID_NB);
}

// The Ogg serial number only has to differ between streams; a private generator keeps
// encoding from reseeding the process-wide one that other parts draw from.
int NewSerialNumber() {
    // Being thread_local, each thread gets its own generator, so no lock is needed. Masking to 31
    // bits keeps the int serial non-negative.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<int>(generator() & 0x7FFFFFFF);
}

struct EncoderDeleter {
    void operator()(void* state) const { speex_encoder_destroy(state); }
};

// `ready` is set only after ogg_stream_init succeeds, so the destructor never clears a stream that
// was not initialised.
struct OggStream {
    ogg_stream_state state{};
    bool ready = false;
    ~OggStream() {
        if (ready) {
            ogg_stream_clear(&state);
        }
    }
};

// Pairs speex_bits_init with speex_bits_destroy, so the bit buffer is freed even when EncodeFrames
// returns early.
struct Bits {
    SpeexBits bits{};
    Bits() { speex_bits_init(&bits); }
    ~Bits() { speex_bits_destroy(&bits); }
};

// Writes every page the stream has ready: all of them when `flush`, else only full ones.
bool WritePages(OggStream& stream, CodecStream& sink, bool flush, int* written) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream.state, &page)
                 : ogg_stream_pageout(&stream.state, &page)) {
        // WriteOggPage returns a short count when either part is cut short, so comparing it with
        // header plus body catches both cases.
        const int stored = WriteOggPage(page, sink);
        if (stored != page.header_len + page.body_len) {
            std::fputs("Error: failed writing header to output stream\n", stderr);
            return false;
        }
        *written += stored;
    }
    return true;
}

bool WriteHeaderPackets(OggStream& stream, CodecStream& sink, SpeexHeader& header, int* written) {
    int headerBytes = 0;
    char* headerPacket = speex_header_to_packet(&header, &headerBytes);
    if (headerPacket == nullptr) {
        return false;
    }
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(headerPacket);
    packet.bytes = headerBytes;
    // The header is the only packet marked as beginning the stream. Flushing right after it gives
    // the header a page of its own, the comment packet gets the second page, and audio starts on
    // the third.
    packet.b_o_s = 1;
    packet.packetno = 0;
    ogg_stream_packetin(&stream.state, &packet);
    // ogg_stream_packetin copies the packet bytes into the stream, so the header buffer can be
    // freed at once.
    speex_header_free(headerPacket);
    if (!WritePages(stream, sink, true, written)) {
        return false;
    }
    // The comment packet has zero bytes; noComments only gives it a valid pointer.
    unsigned char noComments = 0;
    packet = ogg_packet{};
    packet.packet = &noComments;
    packet.bytes = 0;
    packet.packetno = 1;
    ogg_stream_packetin(&stream.state, &packet);
    return WritePages(stream, sink, true, written);
}

// One spx_int32_t carries every control value in turn. SET_DTX reuses the 1 set for VBR, and
// GET_LOOKAHEAD comes last because it overwrites that value.
void* NewEncoder(const SpeexMode* mode, int rate, int* frameSize, int* lookahead) {
    void* state = speex_encoder_init(mode);
    if (state == nullptr) {
        return nullptr;
    }
    spx_int32_t value = 0;
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &value);
    *frameSize = value;
    value = kComplexity;
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &value);
    value = rate;
    speex_encoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &value);
    value = 1;
    speex_encoder_ctl(state, SPEEX_SET_VBR, &value);
    speex_encoder_ctl(state, SPEEX_SET_DTX, &value);
    speex_encoder_ctl(state, SPEEX_GET_LOOKAHEAD, &value);
    *lookahead = value;
    return state;
}

// Rounds up to whole seconds. For example, 32001 bytes of 8000 Hz mono is 16000 bytes per second,
// so (32001 + 15999) / 16000 = 3.
int DurationSeconds(long long bytes, int rate, int channels) {
    const long long perSecond = static_cast<long long>(rate) * channels * 2;
    return static_cast<int>((bytes + perSecond - 1) / perSecond);
}

// One Speex frame per Ogg packet; the granule position is the end of the frame's audio,
// minus the codec delay, never beyond the samples read.
bool EncodeFrames(CodecStream& source, CodecStream& sink, OggStream& stream, void* encoder,
                  int frameSize, int lookahead, int channels, int* written) {
    Bits bits;
    short frame[kMaxFrameSamples] = {};
    unsigned char packetBytes[kMaxPacketBytes];
    // One frame is read ahead: each pass encodes the frame read on the previous pass and then
    // reads the next. That way, when the read comes back empty, the packet being built can already
    // carry e_o_s.
    long long totalSamples = ReadPcmFrame(source, frameSize, channels, frame);
    bool ended = totalSamples == 0;
    // Starting at -lookahead makes `encoded` count output samples net of the codec delay. The loop
    // keeps going after the input ends until that count covers every sample read.
    long long encoded = -lookahead;
    // Example with frameSize 160, lookahead 40 and 300 samples. Pass 0 gives encoded 120 and
    // granule 120. Pass 1 gives encoded 280, the input ends, and the granule is 280. Pass 2 gives
    // encoded 440, so e_o_s is set and the granule is capped at 300. The loop then stops.
    for (long long id = 0; !ended || totalSamples > encoded; ++id) {
        if (channels == 2) {
            // For stereo, the Speex stereo call folds the interleaved pair into mono in place and
            // stores the stereo parameters in the bits before the mono encode.
            speex_encode_stereo_int(frame, frameSize, &bits.bits);
        }
        speex_encode_int(encoder, frame, &bits.bits);
        encoded += frameSize;
        const int samples = ReadPcmFrame(source, frameSize, channels, frame);
        ended = ended || samples == 0;
        totalSamples += samples;

        // After the terminator is inserted, the bits are written out and reset, so each packet
        // holds exactly one frame.
        speex_bits_insert_terminator(&bits.bits);
        ogg_packet packet{};
        packet.bytes =
            speex_bits_write(&bits.bits, reinterpret_cast<char*>(packetBytes), kMaxPacketBytes);
        speex_bits_reset(&bits.bits);
        packet.packet = packetBytes;
        packet.e_o_s = ended && totalSamples <= encoded ? 1 : 0;
        packet.granulepos = std::min((id + 1) * frameSize - lookahead, totalSamples);
        packet.packetno = 2 + id;
        ogg_stream_packetin(&stream.state, &packet);
        // The first audio packet gets a page of its own: decoders that follow the reference
        // trim the codec delay only from a first audio page that is not also the last one.
        if (!WritePages(stream, sink, id == 0, written)) {
            return false;
        }
    }
    // Flushes the last partly filled page, which holds the e_o_s packet.
    return WritePages(stream, sink, true, written);
}

}  // namespace

int WriteOggPage(const ogg_page& page, CodecStream& sink) {
    const int header = sink.Write(page.header, static_cast<int>(page.header_len));
    if (header != page.header_len) {
        return header;
    }
    return header + sink.Write(page.body, static_cast<int>(page.body_len));
}

int ReadPcmFrame(CodecStream& source, int frames, int channels, short* frame) {
    unsigned char raw[kMaxFrameSamples * 2];
    const int wanted = frames * channels * 2;
    const int got = source.Read(raw, wanted);
    const int whole = got / (channels * 2);
    for (int i = 0; i < frames * channels; ++i) {
        frame[i] = i < whole * channels ? static_cast<short>(raw[2 * i] | (raw[2 * i + 1] << 8))
                                        : static_cast<short>(0);
    }
    return whole;
}

int EncodeSpeexStream(CodecStream& source, CodecStream& sink, int rate, int channels,
                      int* duration) {
    const SpeexMode* mode = ModeForRate(rate);
    if (mode == nullptr || (channels != 1 && channels != 2)) {
        return 0;
    }
    SpeexHeader header;
    speex_init_header(&header, rate, 1, mode);
    header.frames_per_packet = 1;
    header.vbr = 1;
    header.nb_channels = channels;

    int frameSize = 0;
    int lookahead = 0;
    std::unique_ptr<void, EncoderDeleter> encoder(NewEncoder(mode, rate, &frameSize, &lookahead));
    // A zero or oversized frame size would overrun `frame` in EncodeFrames or ReadPcmFrame, so the
    // encode stops here. The encoder is freed by its unique_ptr.
    if (!encoder || frameSize <= 0 || frameSize * channels > kMaxFrameSamples) {
        return 0;
    }
    if (duration != nullptr) {
        *duration = DurationSeconds(source.Length(), rate, channels);
    }
    OggStream stream;
    if (ogg_stream_init(&stream.state, NewSerialNumber()) == -1) {
        std::fputs("Error: stream init failed\n", stderr);
        return 0;
    }
    // Set only now, so a failed init leaves nothing for OggStream's destructor to clear.
    stream.ready = true;
    int written = 0;
    if (!WriteHeaderPackets(stream, sink, header, &written) ||
        !EncodeFrames(source, sink, stream, encoder.get(), frameSize, lookahead, channels,
                      &written)) {
        return 0;
    }
    // The sum of header and body bytes of every page written, headers included.
    return written;
}

int EncodeSpeexBuffer(unsigned char* output, int capacity, const unsigned char* pcm, int length,
                      int rate, int channels, int bits) {
    // Only presence and non-zero values are checked here. The rate range and channel count are
    // checked by EncodeSpeexStream, which also returns 0 for them.
    if (output == nullptr || pcm == nullptr || capacity < 1 || length < 1 || rate == 0 ||
        bits == 0) {
        return 0;
    }
    CodecStream source = CodecStream::FromMemory(pcm, length);
    CodecStream sink = CodecStream::ToMemory(output, capacity);
    return EncodeSpeexStream(source, sink, rate, channels, nullptr);
}
