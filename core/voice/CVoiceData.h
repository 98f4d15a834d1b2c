#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "core/ClientResult.h"
#include "core/IJingleHandler.h"

// The core side of call audio: captured PCM waits for the encoder, received RTP payloads for
// the decoder. Each queue has its own mutex; no two are held at once.
template <class T>
class CVoiceData : public IJingleHandler {
  public:
    using Buffer = std::vector<char>;

    // Queues a copy of captured PCM for the encoder; 3 on a null pointer or length <= 0.
    int PushPcm(const char* tag, const char* data, int length) {
        if (tag == nullptr || data == nullptr || length <= 0) {
            return ResultBadArgument;
        }
        Push(m_capture, Buffer(data, data + length));
        return ResultOk;
    }

    // Empties every queue (hang-up).
    void Clear() {
        for (Queue* queue : {&m_capture, &m_outgoing, &m_incoming, &m_playback}) {
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->buffers.clear();
        }
    }

    size_t CapturedCount() { return Size(m_capture); }
    size_t IncomingCount() { return Size(m_incoming); }

    // Only the received payloads matter here; the other call events are the application's.
    void OnVoiceData(const char* tag, const char* data, int length) override {
        if (data != nullptr && length > 0) {
            Push(m_incoming, Buffer(data, data + length));
        }
    }
    void OnCallRequest(const char*, int, int, const char*) override {}
    void OnIsCallingRequest(const char*) override {}
    void OnMissedCall(const char*) override {}
    void OnPeerOffline(const char*) override {}
    void OnIllegalUser(const char*) override {}
    void OnPeerVersionTooLow(const char*) override {}
    void OnCallAccepted(const char*, int, int) override {}
    void OnCallDeclined(const char*, int) override {}
    void OnHangUp(const char*) override {}
    void OnVoiceReady(const char*) override {}
    void OnCallFailed(int) override {}

  private:
    struct Queue {
        std::mutex mutex;
        std::deque<Buffer> buffers;
    };

    static void Push(Queue& queue, Buffer buffer) {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.buffers.push_back(std::move(buffer));
    }
    static size_t Size(Queue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex);
        return queue.buffers.size();
    }

    Queue m_capture;   // captured PCM, to the encoder
    Queue m_outgoing;  // encoded frames, to RTP
    Queue m_incoming;  // received payloads, to the decoder
    Queue m_playback;  // decoded PCM, to the audio engine
};
