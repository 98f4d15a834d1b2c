/*
 * Decodes Speex-in-Ogg voice clips into 16-bit little-endian PCM, written to memory, a raw sink or
 * a WAV file, and scans clips for their format and length without decoding them. OggPages cuts a
 * CodecStream into Ogg pages and feeds them into one logical stream. StreamDecoder takes each
 * page's packets in order: the Speex header builds the decoder, the comment and extra headers are
 * passed over, and audio packets are decoded frame by frame into a sink it asks for only once rate
 * and channels are known. StreamScanner shares the paging but reads only the header and the
 * granule positions up to the end-of-stream page.
 */
#include "core/files/SpeexCodec.h"
#include "core/files/WavFile.h"

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Small pieces mean the reading predicate is checked often, so decoding stops reading soon after a
// failure or the end.
constexpr int kReadPiece = 200;
constexpr int kScanPiece = 4096;  // reading pages without decoding them
// One frame buffer serves both channel counts: decoding writes frameSize samples and the stereo
// step expands them in place to twice that, interleaved (a 640-sample ultra-wideband frame becomes
// 1280).
constexpr int kMaxFrameSamples = 2000;
// Packets shorter than the header struct are refused before parsing, which also keeps
// RawHeaderField's reads at struct offsets inside the packet.
constexpr int kHeaderBytes = static_cast<int>(sizeof(SpeexHeader));
constexpr int kMinRate = 6000;
constexpr int kMaxRate = 48000;
constexpr int kMaxFramesPerPacket = 10;
// Bound the trimming arithmetic of hostile granule positions.
constexpr long long kMaxGranule = 1LL << 40;
constexpr long long kMaxSkip = 1LL << 20;
// The most sample bytes a WAV file's 32-bit lengths (and the int counts here) can hold.
constexpr long long kMaxPcmBytes = 0x7FFFFFFFLL - 44;

// Called once the header is known; returns the sink for the samples, or null to stop.
using SinkOpener = std::function<CodecStream*(int rate, int channels)>;

// The header comes from speex_packet_to_header and must be released with the library's own free
// call.
struct HeaderDeleter {
    void operator()(SpeexHeader* header) const { speex_header_free(header); }
};

// The line naming the format of each decoded clip or call buffer (a call decodes one every
// 0.4 s) is for debugging: printed only when MIREVAL_CODEC_VERBOSE is set to anything but 0.
bool FormatLineWanted() {
    const char* setting = std::getenv("MIREVAL_CODEC_VERBOSE");
    return setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
}

// Reads a little-endian 32-bit field straight from the packet bytes, independent of how the
// library converted it: bytes 02 00 00 00 give 2.
int RawHeaderField(const unsigned char* packet, int offset) {
    return static_cast<int>(static_cast<unsigned>(packet[offset]) |
                            static_cast<unsigned>(packet[offset + 1]) << 8 |
                            static_cast<unsigned>(packet[offset + 2]) << 16 |
                            static_cast<unsigned>(packet[offset + 3]) << 24);
}

// The codec delay of an encoder of `mode`, which the granule positions of a stream include.
int EncoderLookahead(const SpeexMode* mode) {
    // A throwaway encoder is created only to ask its lookahead; 0 when it cannot be created.
    void* encoder = speex_encoder_init(mode);
    spx_int32_t lookahead = 0;
    if (encoder != nullptr) {
        speex_encoder_ctl(encoder, SPEEX_GET_LOOKAHEAD, &lookahead);
        speex_encoder_destroy(encoder);
    }
    return lookahead;
}

bool HeaderValuesAreSane(const SpeexHeader& header, const unsigned char* packet) {
    // The library quietly turns any channel count into 1 or 2; a stream claiming another
    // count is not one of ours.
    const int rawChannels = RawHeaderField(packet, offsetof(SpeexHeader, nb_channels));
    // For example, a raw count of 3 differs from the 1 or 2 the library stored and is refused
    // here, before the range check below could pass it.
    if (rawChannels != header.nb_channels) {
        std::fprintf(stderr, "Channel count %d is not supported\n", rawChannels);
        return false;
    }
    if (header.rate < kMinRate || header.rate > kMaxRate) {
        std::fprintf(stderr, "Sampling rate %d Hz is not supported\n", header.rate);
        return false;
    }
    if (header.nb_channels != 1 && header.nb_channels != 2) {
        std::fprintf(stderr, "Channel count %d is not supported\n", header.nb_channels);
        return false;
    }
    // DecodePacket loops once per frame and the skip arithmetic multiplies by this count, so it is
    // bounded to 1..10.
    if (header.frames_per_packet < 1 || header.frames_per_packet > kMaxFramesPerPacket) {
        std::fprintf(stderr, "Frames per packet %d is not supported\n", header.frames_per_packet);
        return false;
    }
    return true;
}

// The Ogg side of reading a clip: its pages, read from a source a piece at a time, and the
// logical stream that follows the serial number of the page last taken in.
class OggPages {
  public:
    OggPages() { ogg_sync_init(&sync_); }
    ~OggPages() {
        if (streamReady_) {
            ogg_stream_clear(&stream_);
        }
        ogg_sync_clear(&sync_);
    }
    OggPages(const OggPages&) = delete;
    OggPages& operator=(const OggPages&) = delete;

    // Hands each whole page of `source` to `take` while `reading` holds, reading `piece` bytes
    // at a time; false when the sync layer gives no buffer.
    bool ReadAll(CodecStream& source, int piece, const std::function<bool()>& reading,
                 const std::function<void(ogg_page&)>& take) {
        for (;;) {
            // Each round asks the sync layer for room, reads at most one piece into it, and hands
            // out every page the new bytes completed; a read of 0 bytes ends the loop after those
            // pages.
            char* buffer = ogg_sync_buffer(&sync_, piece);
            if (buffer == nullptr) {
                return false;
            }
            const int got = source.Read(buffer, piece);
            ogg_sync_wrote(&sync_, got);
            ogg_page page;
            // The predicate is checked before each page, so no page is taken once the consumer has
            // failed or finished, even mid-buffer.
            while (reading() && ogg_sync_pageout(&sync_, &page) == 1) {
                take(page);
            }
            if (!reading() || got == 0) {
                return true;
            }
        }
    }

    // Takes `page` into the logical stream, which follows its serial number.
    ogg_stream_state& PageIn(ogg_page& page) {
        // The stream is created from the first page's serial; a page of another serial resets it
        // to that serial, since the stream would refuse a page of a different serial.
        if (!streamReady_) {
            ogg_stream_init(&stream_, ogg_page_serialno(&page));
            streamReady_ = true;
        } else if (ogg_page_serialno(&page) != stream_.serialno) {
            ogg_stream_reset_serialno(&stream_, ogg_page_serialno(&page));
        }
        ogg_stream_pagein(&stream_, &page);
        return stream_;
    }

  private:
    ogg_sync_state sync_{};
    ogg_stream_state stream_{};
    bool streamReady_ = false;
};

// The decoding state of one Speex stream, following the reference decoder.
class StreamDecoder {
  public:
    // A negative limit is taken as 0, so any decoded audio then exceeds it.
    StreamDecoder(SinkOpener openSink, int maxSeconds)
        : openSink_(std::move(openSink)), maxSeconds_(std::max(0, maxSeconds)) {
        speex_bits_init(&bits_);
    }
    ~StreamDecoder() {
        if (decoder_ != nullptr) {
            speex_decoder_destroy(decoder_);
        }
        speex_bits_destroy(&bits_);
    }
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Decodes all of `source`; true when a whole Speex stream, end included, was read.
    bool Run(CodecStream& source) {
        // False only when the sync layer gives no buffer; a bad clip reads to its end or its
        // failure and is judged below.
        if (!pages_.ReadAll(
                source, kReadPiece, [this] { return !failed_; },
                [this](ogg_page& page) { TakePage(page); })) {
            return false;
        }
        // Printed only when no Speex header was found and no other reason has been printed yet.
        if (decoder_ == nullptr && !failed_) {
            std::fputs("This doesn't look like a Speex file\n", stderr);
        }
        return decoder_ != nullptr && !failed_ && ended_;
    }

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int bytesWritten() const { return bytesWritten_; }

  private:
    void TakePage(ogg_page& page) {
        ogg_stream_state& stream = pages_.PageIn(page);
        // A worked skip with frame and granule frame size 160, one frame per packet, 50 packets on
        // the page, lastGranule 0 and granule 7700: 160 * (50 * 160 - 7700) / 160 = 300 samples to
        // drop at the start. On the end-of-stream page the sign flips: lastGranule 8000, 10
        // packets, granule 9500 gives 100, stored as -100, meaning trim at the end.
        const long long granule = ogg_page_granulepos(&page);
        const long long boundedGranule = std::clamp(granule, -kMaxGranule, kMaxGranule);
        pagePackets_ = ogg_page_packets(&page);
        skip_ = 0;
        // Pages without a finished packet carry granule -1 and the header page carries 0;
        // frameSize_ stays 0 until the header is read, so neither computes a skip.
        if (granule > 0 && frameSize_ != 0) {
            const long long skip =
                frameSize_ *
                (static_cast<long long>(pagePackets_) * granuleFrameSize_ * framesPerPacket_ -
                 (boundedGranule - lastGranule_)) /
                granuleFrameSize_;
            skip_ = static_cast<int>(std::clamp(skip, -kMaxSkip, kMaxSkip));
            if (ogg_page_eos(&page)) {
                skip_ = -skip_;
            }
        }
        // Storing the clamped value keeps the next page's granule difference within the clamped
        // range.
        lastGranule_ = boundedGranule;
        packetOnPage_ = 0;
        ogg_packet packet;
        // The "Speex" magic marks the header packet and records its stream's serial; packets of
        // any other stream, or before a header, end the page's loop without decoding.
        while (!ended_ && !failed_ && ogg_stream_packetout(&stream, &packet) == 1) {
            if (packet.bytes >= 5 && std::memcmp(packet.packet, "Speex", 5) == 0) {
                speexSerial_ = stream.serialno;
                haveSerial_ = true;
            }
            if (!haveSerial_ || stream.serialno != speexSerial_) {
                break;
            }
            TakePacket(packet);
            // Counts only packets of the Speex stream: 0 is the header, 1 the comments, then
            // extraHeaders_ more headers, then audio.
            ++packetCount_;
        }
    }

    void TakePacket(ogg_packet& packet) {
        if (packetCount_ == 0) {
            OpenDecoder(packet);
        } else if (packetCount_ <= 1 + static_cast<long long>(extraHeaders_)) {
            // Comments and extra headers carry nothing the decoder needs.
        } else {
            ++packetOnPage_;
            ++audioPackets_;
            if (packet.e_o_s) {
                // The last packet's frames are still decoded; ended_ only stops packets after it
                // from being taken.
                ended_ = true;
            }
            DecodePacket(packet);
        }
    }

    // The header struct is freed inside ReadSpeexHeader, so the mode is read again from the raw
    // packet; OpenDecoder clamps it into the valid mode range.
    static int modeOf(const ogg_packet& packet) {
        return packet.bytes >= kHeaderBytes
                   ? RawHeaderField(packet.packet, offsetof(SpeexHeader, mode))
                   : 0;
    }

    void OpenDecoder(ogg_packet& packet) {
        // Enhancement on, no forced mode; rate_ 0 and channels_ -1 take the header's values, and
        // the format line prints only when the environment asks for it.
        decoder_ = ReadSpeexHeader(packet.packet, static_cast<int>(packet.bytes), 1, &frameSize_,
                                   &granuleFrameSize_, &rate_, &framesPerPacket_, -1, &channels_,
                                   &stereo_, &extraHeaders_, FormatLineWanted() ? 0 : 1);
        if (decoder_ == nullptr) {
            failed_ = true;
            return;
        }
        speex_decoder_ctl(decoder_, SPEEX_GET_LOOKAHEAD, &lookahead_);
        encoderLookahead_ =
            EncoderLookahead(speex_lib_get_mode(std::clamp(modeOf(packet), 0, SPEEX_NB_MODES - 1)));
        // For example 600 s at 16000 Hz in stereo allows 600 * 16000 * 2 * 2 = 38,400,000 bytes,
        // well under the WAV cap.
        maxBytes_ =
            std::min(kMaxPcmBytes, static_cast<long long>(maxSeconds_) * rate_ * channels_ * 2);
        // The sink is opened only after a valid header, so a clip refused at the header creates no
        // output file.
        sink_ = openSink_(rate_, channels_);
        failed_ = sink_ == nullptr;
    }

    void DecodePacket(ogg_packet& packet) {
        // One packet is loaded, then each decode call consumes one frame: -1 marks the end of
        // frames in the packet, -2 a corrupt frame, and a negative remainder a read past the
        // packet's bits.
        speex_bits_read_from(&bits_, reinterpret_cast<char*>(packet.packet),
                             static_cast<int>(packet.bytes));
        for (int j = 0; j < framesPerPacket_; ++j) {
            short output[kMaxFrameSamples];
            const int result = speex_decode_int(decoder_, &bits_, output);
            if (result == -1) {
                break;
            }
            if (result == -2) {
                std::fputs("Decoding error: corrupted stream?\n", stderr);
                break;
            }
            if (speex_bits_remaining(&bits_) < 0) {
                std::fputs("Decoding overflow: corrupted stream?\n", stderr);
                break;
            }
            if (channels_ == 2) {
                // Expands the mono frame with the in-band stereo parameters into frameSize_
                // interleaved pairs.
                speex_decode_stereo_int(output, frameSize_, &stereo_);
            }
            WriteKeptSamples(output, j);
        }
    }

    // Drops the codec delay at the start and what lies past the end granule at the end, as
    // the reference decoder does. When the first audio packet already sits on the last page
    // (a short stream), the page's granule gives no separate start: the decoder then drops
    // the encoder's and its own delay itself, so a short stream keeps its length as well.
    void WriteKeptSamples(const short* output, int frameInPacket) {
        // start and end count samples per channel within this frame; with skip_ 100 and a decoder
        // lookahead of 40, the first frame on the page starts at 140 and keeps 20 of 160.
        int start = 0;
        int end = frameSize_;
        if (packetOnPage_ == 1 && frameInPacket == 0 && skip_ > 0) {
            start = skip_ + lookahead_;
        }
        if (audioPackets_ == 1 && frameInPacket == 0 && skip_ < 0) {
            shortStream_ = true;
            start = encoderLookahead_ + lookahead_;
        }
        // Trimming the last packet of the end page: one frame per packet, frame 160, skip_ -100,
        // lookahead 40 and no short stream give packetLength 160 - 100 + 40 = 100, so end is 100
        // and the first 100 samples are kept.
        if (packetOnPage_ == pagePackets_ && skip_ < 0) {
            const int delay = shortStream_ ? encoderLookahead_ : 0;
            const int packetLength = framesPerPacket_ * frameSize_ + skip_ + lookahead_ + delay;
            end = std::clamp(packetLength - frameInPacket * frameSize_, 0, frameSize_);
        }
        const int kept = end - start;
        if (kept <= 0) {
            return;
        }
        const int offset = start;
        unsigned char bytes[kMaxFrameSamples * 2];
        const int count = kept * channels_;
        decodedBytes_ += count * 2;
        // The limit is checked before writing, so nothing of the frame that crosses it reaches the
        // sink.
        if (decodedBytes_ > maxBytes_) {
            std::fprintf(stderr, "The clip is longer than %d seconds\n", maxSeconds_);
            failed_ = true;
            return;
        }
        for (int i = 0; i < count; ++i) {
            // Bytes are stored low first whatever the host's byte order.
            const auto sample = static_cast<unsigned short>(output[offset * channels_ + i]);
            bytes[2 * i] = static_cast<unsigned char>(sample & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(sample >> 8);
        }
        // A memory sink may store less than asked; bytesWritten_ counts only what it kept.
        const int stored = sink_->Write(bytes, count * 2);
        bytesWritten_ += stored;
        // A memory sink keeps what fits; a file that takes less is failing.
        if (stored < count * 2 && sink_->memory == nullptr) {
            failed_ = true;
        }
    }

    SinkOpener openSink_;
    int maxSeconds_;
    long long maxBytes_ = 0;
    long long decodedBytes_ = 0;
    CodecStream* sink_ = nullptr;
    OggPages pages_;
    SpeexBits bits_{};
    SpeexStereoState stereo_ = SPEEX_STEREO_STATE_INIT;
    void* decoder_ = nullptr;
    int frameSize_ = 0;
    int granuleFrameSize_ = 0;
    int framesPerPacket_ = 1;
    int extraHeaders_ = 0;
    int lookahead_ = 0;
    int rate_ = 0;
    int channels_ = -1;
    long long lastGranule_ = 0;
    // pagePackets_ and packetOnPage_ locate the page's first and last audio packets for trimming;
    // skip_ is positive for start trimming and negative on the end-of-stream page.
    int pagePackets_ = 0;
    int packetOnPage_ = 0;
    int skip_ = 0;
    int encoderLookahead_ = 0;
    long long audioPackets_ = 0;
    bool shortStream_ = false;
    long long packetCount_ = 0;
    int speexSerial_ = 0;
    bool haveSerial_ = false;
    bool ended_ = false;
    bool failed_ = false;
    int bytesWritten_ = 0;
};

// Walks the pages of one Speex stream for its header and its last granule position.
class StreamScanner {
  public:
    // True when `source` holds a Speex header and the end of its stream.
    bool Run(CodecStream& source) {
        // Reading stops as soon as the end page is seen or a header fails, so bytes after the
        // stream are not read and the cost follows the clip's bytes.
        if (!pages_.ReadAll(
                source, kScanPiece, [this] { return !failed_ && !ended_; },
                [this](ogg_page& page) { TakePage(page); })) {
            return false;
        }
        return headerRead_ && ended_ && !failed_;
    }

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    long long lastGranule() const { return lastGranule_; }

  private:
    void TakePage(ogg_page& page) {
        // After the header only pages of the Speex serial count; the max keeps a smaller later
        // granule from shortening the length, and ended_ follows the latest such page.
        if (headerRead_) {
            if (ogg_page_serialno(&page) == serial_) {
                lastGranule_ =
                    std::max(lastGranule_, static_cast<long long>(ogg_page_granulepos(&page)));
                ended_ = ogg_page_eos(&page) != 0;
            }
            return;
        }
        // Packets before the Speex header (another stream's) are passed over, as decoding does.
        ogg_stream_state& stream = pages_.PageIn(page);
        ogg_packet packet;
        while (!headerRead_ && ogg_stream_packetout(&stream, &packet) == 1) {
            if (packet.bytes >= 5 && std::memcmp(packet.packet, "Speex", 5) == 0) {
                ReadHeader(packet, stream.serialno);
            }
        }
        if (headerRead_) {
            // A header page without a finished packet carries -1, taken as 0.
            lastGranule_ = std::max(0LL, static_cast<long long>(ogg_page_granulepos(&page)));
            ended_ = ogg_page_eos(&page) != 0;
        }
    }

    void ReadHeader(ogg_packet& packet, int serial) {
        int frameSize = 0;
        int granuleFrameSize = 0;
        int framesPerPacket = 0;
        int extraHeaders = 0;
        SpeexStereoState stereo = SPEEX_STEREO_STATE_INIT;
        // Enhancement off and quiet: the decoder is created only to validate the header and is
        // destroyed at once.
        void* decoder = ReadSpeexHeader(packet.packet, static_cast<int>(packet.bytes), 0,
                                        &frameSize, &granuleFrameSize, &rate_, &framesPerPacket, -1,
                                        &channels_, &stereo, &extraHeaders, 1);
        if (decoder == nullptr) {
            failed_ = true;
            return;
        }
        speex_decoder_destroy(decoder);
        serial_ = serial;
        headerRead_ = true;
    }

    OggPages pages_;
    bool headerRead_ = false;
    bool ended_ = false;
    bool failed_ = false;
    int serial_ = 0;
    int rate_ = 0;
    int channels_ = -1;
    long long lastGranule_ = 0;
};

}  // namespace

int ReadSpeexClipInfo(const char* clipPath, int* rate, int* channels, int* duration,
                      int maxSeconds) {
    if (clipPath == nullptr || rate == nullptr || channels == nullptr || duration == nullptr) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> input(std::fopen(clipPath, "rb"), &std::fclose);
    if (!input) {
        return 0;
    }
    // The INT_MAX bound lets the scanner read the whole file.
    CodecStream source = CodecStream::FromFile(input.get(), INT_MAX);
    StreamScanner scanner;
    if (!scanner.Run(source)) {
        return 0;
    }
    // Granules count samples per channel, so 48000 at 16000 Hz is 3 s; under one second gives 0,
    // reported as 1.
    const long long seconds = scanner.lastGranule() / scanner.rate();
    // Out values are left untouched when the limit check fails.
    if (seconds > std::max(0, maxSeconds)) {
        std::fprintf(stderr, "The clip is longer than %d seconds\n", maxSeconds);
        return 0;
    }
    *rate = scanner.rate();
    *channels = scanner.channels();
    *duration = std::max(1, static_cast<int>(seconds));
    return 1;
}

void* ReadSpeexHeader(const unsigned char* packet, int bytes, int enhance, int* frameSize,
                      int* granuleFrameSize, int* rate, int* framesPerPacket, int forcedMode,
                      int* channels, SpeexStereoState* stereo, int* extraHeaders, int quiet) {
    std::unique_ptr<SpeexHeader, HeaderDeleter> header(
        bytes >= kHeaderBytes ? speex_packet_to_header(
                                    const_cast<char*>(reinterpret_cast<const char*>(packet)), bytes)
                              : nullptr);
    if (!header) {
        std::fputs("Cannot read header\n", stderr);
        return nullptr;
    }
    // Checked before speex_lib_get_mode, which indexes the mode table with this number.
    if (header->mode >= SPEEX_NB_MODES || header->mode < 0) {
        std::fprintf(stderr, "Mode number %d does not (yet/any longer) exist in this version\n",
                     header->mode);
        return nullptr;
    }
    const SpeexMode* mode = speex_lib_get_mode(forcedMode != -1 ? forcedMode : header->mode);
    if (header->speex_version_id > 1) {
        std::fprintf(stderr,
                     "This file was encoded with Speex bit-stream version %d, which I don't know "
                     "how to decode\n",
                     header->speex_version_id);
        return nullptr;
    }
    // The mode's bit-stream version must equal the header's exactly; newer and older both refuse
    // the clip.
    if (mode->bitstream_version < header->mode_bitstream_version) {
        std::fputs(
            "The file was encoded with a newer version of Speex. You need to upgrade in "
            "order to play it.\n",
            stderr);
        return nullptr;
    }
    if (mode->bitstream_version > header->mode_bitstream_version) {
        std::fputs(
            "The file was encoded with an older version of Speex. You would need to "
            "downgrade the version in order to play it.\n",
            stderr);
        return nullptr;
    }
    if (!HeaderValuesAreSane(*header, packet)) {
        return nullptr;
    }
    void* state = speex_decoder_init(mode);
    if (state == nullptr) {
        std::fputs("Decoder initialization failed.\n", stderr);
        return nullptr;
    }
    // value is reused for each control call: first the enhancement setting, then the frame size
    // read back.
    spx_int32_t value = enhance;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &value);
    speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &value);
    *frameSize = value;
    *granuleFrameSize = value;
    // A rate of 0 takes the header's, and the decoder is told the rate either way.
    if (*rate == 0) {
        *rate = header->rate;
    }
    value = *rate;
    speex_decoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &value);
    *framesPerPacket = header->frames_per_packet;
    if (*channels == -1) {
        *channels = header->nb_channels;
    }
    // Any count other than 1 becomes 2, and the handler stores the in-band stereo parameters into
    // `stereo` for speex_decode_stereo_int.
    if (*channels != 1) {
        *channels = 2;
        SpeexCallback callback{};
        callback.callback_id = SPEEX_INBAND_STEREO;
        callback.func = speex_std_stereo_request_handler;
        callback.data = stereo;
        speex_decoder_ctl(state, SPEEX_SET_HANDLER, &callback);
    }
    if (!quiet) {
        std::fprintf(stderr, "Decoding %d Hz audio using %s mode%s%s", *rate, mode->modeName,
                     *channels == 1 ? " (mono" : " (stereo", header->vbr ? ", VBR)\n" : ")\n");
    }
    *extraHeaders = header->extra_headers;
    return state;
}

int DecodeSpeexStream(CodecStream& source, CodecStream& sink, int* rate, int* channels, int* bits,
                      int maxSeconds) {
    *rate = 0;
    *channels = -1;
    *bits = 16;
    // The sink exists before decoding, so the opener ignores rate and channels.
    StreamDecoder decoder([&sink](int, int) { return &sink; }, maxSeconds);
    const bool complete = decoder.Run(source);
    *rate = decoder.rate();
    *channels = decoder.channels();
    // -1 separates an incomplete stream from a complete one that stored 0 bytes.
    return complete ? decoder.bytesWritten() : -1;
}

int DecodeSpeexClipFile(const char* clipPath, unsigned char* output, int capacity, int* rate,
                        int* channels) {
    if (clipPath == nullptr || output == nullptr || rate == nullptr || channels == nullptr ||
        capacity < 1) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> input(std::fopen(clipPath, "rb"), &std::fclose);
    if (!input) {
        return 0;
    }
    CodecStream source = CodecStream::FromFile(input.get(), INT_MAX);
    CodecStream sink = CodecStream::ToMemory(output, capacity);
    int bits = 0;
    // max maps the -1 of a bad stream to 0; a clip cut off by capacity still returns the bytes
    // stored.
    return std::max(0,
                    DecodeSpeexStream(source, sink, rate, channels, &bits, kVoiceClipSecondsLimit));
}

int DecodeSpeexBuffer(const unsigned char* clip, int length, unsigned char* output, int capacity,
                      int* rate, int* channels, int* bits) {
    if (clip == nullptr || output == nullptr || rate == nullptr || channels == nullptr ||
        bits == nullptr || length <= 4 || capacity < 1) {
        return 0;
    }
    CodecStream source = CodecStream::FromMemory(clip, length);
    CodecStream sink = CodecStream::ToMemory(output, capacity);
    return std::max(0,
                    DecodeSpeexStream(source, sink, rate, channels, bits, kVoiceClipSecondsLimit));
}

int DecodeSpeexFileToWav(const char* clipPath, const char* wavPath, int* rate, int* channels,
                         int* bits, int* duration, int maxSeconds) {
    if (clipPath == nullptr || wavPath == nullptr || rate == nullptr || channels == nullptr ||
        bits == nullptr) {
        return 0;
    }
    *rate = 0;
    *channels = -1;
    *bits = 16;
    std::unique_ptr<FILE, int (*)(FILE*)> input(std::fopen(clipPath, "rb"), &std::fclose);
    if (!input) {
        return 0;
    }
    FILE* output = nullptr;
    bool wavFormat = false;
    CodecStream sink;
    // The opener fills output and sink of this frame; sink outlives Run, so the pointer it returns
    // stays valid throughout.
    StreamDecoder decoder(
        [&](int headerRate, int headerChannels) -> CodecStream* {
            output = OpenWavOutput(wavPath, headerRate, headerChannels, &wavFormat);
            sink = CodecStream::ToFile(output);
            return output != nullptr ? &sink : nullptr;
        },
        maxSeconds);
    CodecStream source = CodecStream::FromFile(input.get(), INT_MAX);
    bool ok = decoder.Run(source);
    *rate = decoder.rate();
    *channels = decoder.channels();
    const int dataBytes = decoder.bytesWritten();
    // Standard output is never patched, closed or removed.
    if (output != nullptr && output != stdout) {
        // The WAV lengths are known only after decoding, so they are patched in last; a failing
        // close also fails the call, and any failure removes the file.
        ok = ok && (!wavFormat || PatchWavLengths(output, dataBytes));
        ok = std::fclose(output) == 0 && ok;
        if (!ok) {
            std::remove(wavPath);
        }
    }
    if (!ok) {
        return 0;
    }
    if (duration != nullptr) {
        *duration = std::max(1, dataBytes / (*rate * *channels * 2));
    }
    return 1;
}
