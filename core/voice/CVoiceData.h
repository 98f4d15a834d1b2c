#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/ClientResult.h"
#include "core/IJingleHandler.h"
#include "core/files/SpeexCodec.h"
#include "core/files/VoiceQualityTable.h"
#include "core/voice/EmptyJingleHandler.h"
#include "core/voice/VoiceBuffer.h"
#include "core/voice/VoiceQueue.h"

// The core side of call audio. Captured PCM waits on the send queue for the encoder thread,
// which hands each encoded buffer (one complete Ogg/Speex stream) to the packet sink; received
// RTP payloads wait on the receive queue for the decoder thread, whose PCM waits on the decoded
// queue until the tick hands it to the application, one buffer per tick. Both threads sleep on
// their queues while there is no work; they start with the object and its destructor joins
// them. Each queue has its own mutex and no code holds two of them at once. T is the client
// object: a non-null T::Session() means an XMPP client exists. Of the call events it handles
// only OnVoiceData (the RTP receive step's payloads); the others are the application's.
template <class T>
class CVoiceData final : public EmptyJingleHandler {
  public:
    using vdata = VoiceBuffer;
    // Takes the payload of one RTP voice packet; called on the encoder thread.
    using PacketSink = std::function<void(const char* payload, int length)>;

    // The encoder's and the decoder's output buffers.
    static constexpr int kCodecBufferBytes = 65536;
    // Calls are encoded at 8000 Hz mono whatever the format row says.
    static constexpr int kCallRate = 8000;
    static constexpr int kCallChannels = 1;

    explicit CVoiceData(T& client) : m_client(client) {
        m_encoder = std::thread([this] { EncodeLoop(); });
        m_decoder = std::thread([this] { DecodeLoop(); });
    }
    // Stops both threads after the buffer each is working on and joins them; what is still
    // queued is destroyed unprocessed.
    ~CVoiceData() {
        m_stop = true;
        m_send.Wake();
        m_receive.Wake();
        m_encoder.join();
        m_decoder.join();
    }
    CVoiceData(const CVoiceData&) = delete;
    CVoiceData& operator=(const CVoiceData&) = delete;

    // The application's handler, which DeliverDecoded feeds; while it is null received payloads
    // stay queued undecoded.
    void SetHandler(IJingleHandler* handler) {
        m_handler = handler;
        m_receive.Wake();
    }
    IJingleHandler* Handler() const { return m_handler; }
    // Where the encoder sends (none: encoded buffers are dropped). Returns when no call of the
    // previous sink is running any more.
    void SetPacketSink(PacketSink sink) {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        m_sink = std::move(sink);
    }
    // The call's audio format row, copied in when the voice path comes up; the encoder uses its
    // bits per sample.
    void SetFormat(const VoiceQuality& row) {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        m_format = row;
    }
    VoiceQuality Format() const {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        return m_format;
    }

    // Queues a copy of captured PCM for the encoder (any thread); 3 when the tag or data is
    // null or the length is not positive, else 0.
    int PushPcm(const char* tag, const char* data, int length) {
        if (tag == nullptr || data == nullptr || length <= 0) {
            return ResultBadArgument;
        }
        m_send.Push(VoiceBuffer(tag, data, length));
        return ResultOk;
    }
    // A received RTP payload (from the tick's receive step): a copy is queued for the decoder.
    void OnVoiceData(const char* tag, const char* data, int length) override {
        if (data != nullptr && length > 0) {
            m_receive.Push(VoiceBuffer(tag, data, length));
        }
    }
    // One tick's delivery: with an XMPP client and a handler, hands the oldest decoded buffer
    // to the handler's OnVoiceData, no lock held, and releases it when the call returns (the
    // handler copies what it keeps). Whether a buffer was delivered.
    bool DeliverDecoded() {
        IJingleHandler* handler = m_handler;
        if (m_client.Session() == nullptr || handler == nullptr) {
            return false;
        }
        std::optional<VoiceBuffer> pcm = m_decoded.TryPop();
        if (!pcm) {
            return false;
        }
        handler->OnVoiceData(pcm->tag.c_str(), pcm->data.data(), pcm->Length());
        return true;
    }
    // Empties the send, receive and decoded queues (voice path up, hang-up). A buffer a codec
    // thread took before the clear is dropped when its work is done, so nothing queued before
    // the clear comes out after it.
    void ClearQueues() {
        m_send.Clear();
        m_receive.Clear();
        m_decoded.Clear();
    }

    size_t QueuedPcm() const { return m_send.Size(); }
    size_t QueuedPayloads() const { return m_receive.Size(); }
    size_t QueuedDecoded() const { return m_decoded.Size(); }

  private:
    bool Stopping() const { return m_stop; }

    void EncodeLoop() {
        std::vector<unsigned char> output(kCodecBufferBytes);
        uint64_t clears = 0;
        while (std::optional<VoiceBuffer> pcm =
                   m_send.WaitPop([] { return true; }, [this] { return Stopping(); }, clears)) {
            const int length =
                EncodeSpeexBuffer(output.data(), kCodecBufferBytes,
                                  reinterpret_cast<const unsigned char*>(pcm->data.data()),
                                  pcm->Length(), kCallRate, kCallChannels, Format().bitsPerSample);
            if (length >= 1) {
                SendEncoded(output.data(), length, clears);
            }
        }
    }

    void SendEncoded(const unsigned char* payload, int length, uint64_t clearsWhenTaken) {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        if (m_sink && m_send.Clears() == clearsWhenTaken) {
            m_sink(reinterpret_cast<const char*>(payload), length);
        }
    }

    void DecodeLoop() {
        std::vector<unsigned char> output(kCodecBufferBytes);
        uint64_t clears = 0;
        while (std::optional<VoiceBuffer> payload =
                   m_receive.WaitPop([this] { return m_handler != nullptr; },
                                     [this] { return Stopping(); }, clears)) {
            int rate = 0;
            int channels = 0;
            int bits = 0;
            const int length = DecodeSpeexBuffer(
                reinterpret_cast<const unsigned char*>(payload->data.data()), payload->Length(),
                output.data(), kCodecBufferBytes, &rate, &channels, &bits);
            if (length > 0) {
                m_decoded.PushIf(VoiceBuffer(payload->tag.c_str(),
                                             reinterpret_cast<const char*>(output.data()), length),
                                 [&] { return m_receive.Clears() == clears; });
            }
        }
    }

    T& m_client;
    std::atomic<bool> m_stop{false};
    std::atomic<IJingleHandler*> m_handler{nullptr};
    mutable std::mutex m_outputMutex;  // the sink and the format row
    PacketSink m_sink;
    VoiceQuality m_format = VoiceQualityTable[0];
    VoiceQueue m_send;      // captured PCM, to the encoder
    VoiceQueue m_receive;   // received payloads, to the decoder
    VoiceQueue m_decoded;   // decoded PCM, to the tick
    std::thread m_encoder;  // last: started once everything above exists
    std::thread m_decoder;
};
