#include "core/voice/CVoiceData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/files/SpeexCodec.h"
#include "tests/core/files/ClipTestSupport.h"
#include "tests/support/FakeSession.h"
#include "tests/support/MockHandlers.h"

using testing::_;
using testing::NiceMock;

namespace {

using Bytes = std::vector<char>;
using VoiceData = CVoiceData<CXmppClient>;

constexpr auto kWaitLimit = std::chrono::seconds(20);
constexpr const char* kPeer = "13900000000@mireval.test/mv";

// seconds of speech-like PCM at 8000 Hz mono (a multiple of 0.02 s: whole Speex frames).
Bytes CallPcm(double seconds) {
    Bytes pcm;
    for (int16_t sample : cliptest::SpeechLikeSamples(8000, 1, seconds)) {
        pcm.push_back(static_cast<char>(sample & 0xFF));
        pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
    }
    return pcm;
}

// One complete in-memory Ogg/Speex stream of pcm, as a peer's encoder sends it.
Bytes Encoded(const Bytes& pcm) {
    Bytes clip(VoiceData::kCodecBufferBytes);
    const int length = EncodeSpeexBuffer(reinterpret_cast<unsigned char*>(clip.data()),
                                         VoiceData::kCodecBufferBytes,
                                         reinterpret_cast<const unsigned char*>(pcm.data()),
                                         static_cast<int>(pcm.size()), 8000, 1, 16);
    clip.resize(static_cast<size_t>(std::max(0, length)));
    return clip;
}

Bytes Decoded(const Bytes& clip) {
    Bytes pcm(VoiceData::kCodecBufferBytes);
    int rate = 0, channels = 0, bits = 0;
    const int length = DecodeSpeexBuffer(reinterpret_cast<const unsigned char*>(clip.data()),
                                         static_cast<int>(clip.size()),
                                         reinterpret_cast<unsigned char*>(pcm.data()),
                                         VoiceData::kCodecBufferBytes, &rate, &channels, &bits);
    pcm.resize(static_cast<size_t>(std::max(0, length)));
    return pcm;
}

// The encoder's packet sink: keeps every payload; can hold the encoder inside its first send.
class PacketCollector {
  public:
    // Holds the encoder inside the next send until Release.
    void HoldNext() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = true;
    }

    VoiceData::PacketSink Sink() {
        return [this](const char* payload, int length) { Take(payload, length); };
    }
    bool WaitForPackets(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWaitLimit, [&] { return m_packets.size() >= count; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    std::vector<Bytes> Packets() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_packets;
    }

  private:
    void Take(const char* payload, int length) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_packets.emplace_back(payload, payload + length);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_holding; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Bytes> m_packets;
    bool m_holding = false;
};

// Whether done() held within the wait limit (looked at between yields).
template <class Condition>
bool WaitUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return done();
}

// The PCM lengths that packets decode to, in order.
std::vector<size_t> DecodedLengths(const std::vector<Bytes>& packets) {
    std::vector<size_t> lengths;
    for (const Bytes& packet : packets) {
        lengths.push_back(Decoded(packet).size());
    }
    return lengths;
}

// A client object with a library client, whose application handler records delivered PCM.
class CVoiceDataTest : public testing::Test {
  protected:
    CVoiceDataTest() {
        m_session.CreateSession();
        voice().SetPacketSink(m_encoded.Sink());
        ON_CALL(m_handler, OnVoiceData(_, _, _))
            .WillByDefault([this](const char*, const char* data, int length) {
                m_delivered.emplace_back(data, data + length);
            });
    }

    CXmppClient& client() { return m_session.client(); }
    VoiceData& voice() { return client().Jingle().VoiceData(); }

    // Runs the client's tick until count buffers were delivered; false after the wait limit.
    // Checks that no tick delivers more than one.
    bool TickUntilDelivered(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (m_delivered.size() < count && std::chrono::steady_clock::now() < deadline) {
            const size_t before = m_delivered.size();
            client().OnTimer();
            EXPECT_LE(m_delivered.size(), before + 1) << "one buffer per tick";
            std::this_thread::yield();
        }
        return m_delivered.size() >= count;
    }

    // A held encoder is let go before the client object joins it.
    ~CVoiceDataTest() override { m_encoded.Release(); }

    // The handler and the sink outlive the client object that points at them.
    PacketCollector m_encoded;
    NiceMock<MockJingleHandler> m_handler;
    std::vector<Bytes> m_delivered;
    FakeSession m_session;
};

}  // namespace

TEST_F(CVoiceDataTest, CapturedPcmLeavesAsOneSpeexStreamPerBufferInOrder) {
    const Bytes pcm = CallPcm(0.4);
    const struct {
        const char* tag;
        const char* data;
        int length;
    } refused[] = {{nullptr, pcm.data(), 6400},
                   {kPeer, nullptr, 6400},
                   {kPeer, pcm.data(), 0},
                   {kPeer, pcm.data(), -1}};
    for (const auto& call : refused) {
        EXPECT_EQ(client().PushCallAudio(call.tag, call.data, call.length), ResultBadArgument);
    }
    EXPECT_EQ(voice().QueuedPcm(), 0u);

    const std::vector<size_t> lengths = {6400, 1600, 4800, 3200};
    for (size_t length : lengths) {
        EXPECT_EQ(client().PushCallAudio(kPeer, pcm.data(), static_cast<int>(length)), ResultOk);
    }

    ASSERT_TRUE(m_encoded.WaitForPackets(lengths.size()));
    EXPECT_EQ(DecodedLengths(m_encoded.Packets()), lengths);
    // Each payload is a file of its own for Debian's decoder: headers and audio in one stream.
    const std::string clip = cliptest::PathInTestFolder("packet.spx");
    const std::string wav = cliptest::PathInTestFolder("packet.wav");
    const Bytes first = m_encoded.Packets().front();
    cliptest::WriteFile(clip, std::vector<unsigned char>(first.begin(), first.end()));
    ASSERT_EQ(cliptest::RunTool({"speexdec", clip, wav}), 0);
    EXPECT_EQ(cliptest::WavDataBytes(cliptest::ReadFile(wav)), 6400);
}

TEST_F(CVoiceDataTest, ReceivedPayloadsReachTheApplicationFromTheTickInOrder) {
    client().SetJingleHandler(&m_handler);
    std::vector<Bytes> payloads;
    for (double seconds : {0.4, 0.1, 0.3, 0.2}) {
        payloads.push_back(Encoded(CallPcm(seconds)));
        // As the tick's receive step hands it over, through the handler interface.
        static_cast<IJingleHandler&>(voice()).OnVoiceData(nullptr, payloads.back().data(),
                                                          static_cast<int>(payloads.back().size()));
    }

    ASSERT_TRUE(TickUntilDelivered(payloads.size()));
    ASSERT_EQ(m_delivered.size(), payloads.size());
    for (size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(m_delivered[i], Decoded(payloads[i])) << "buffer " << i;
    }
}

TEST_F(CVoiceDataTest, DeliveryWaitsForTheApplicationHandlerAndAClient) {
    const Bytes payload = Encoded(CallPcm(0.4));
    for (int i = 0; i < 3; ++i) {
        voice().OnVoiceData(nullptr, payload.data(), static_cast<int>(payload.size()));
    }
    // Without a handler the payloads wait undecoded.
    client().OnTimer();
    EXPECT_EQ(voice().QueuedPayloads(), 3u);
    EXPECT_EQ(voice().QueuedDecoded(), 0u);

    // With a handler but without a library client they are decoded and wait for delivery.
    client().SetJingleHandler(&m_handler);
    client().ReleaseSession();
    ASSERT_TRUE(WaitUntil([&] { return voice().QueuedDecoded() == 3; }));
    client().OnTimer();
    EXPECT_TRUE(m_delivered.empty());

    m_session.CreateSession();
    EXPECT_TRUE(TickUntilDelivered(3));
}

// What hang-up does: nothing queued before the clear comes out after it, on either side.
TEST_F(CVoiceDataTest, ClearingDropsEverythingQueuedBeforeIt) {
    m_encoded.HoldNext();
    client().SetJingleHandler(&m_handler);
    const Bytes pcm = CallPcm(0.4);

    // The encoder is held inside the send of the first buffer while two more wait.
    voice().PushPcm(kPeer, pcm.data(), 6400);
    ASSERT_TRUE(m_encoded.WaitForPackets(1));
    voice().PushPcm(kPeer, pcm.data(), 4800);
    voice().PushPcm(kPeer, pcm.data(), 4800);
    // The decoder has taken a long payload and is still at it when the clear comes.
    const Bytes stale = Encoded(CallPcm(4.0));
    voice().OnVoiceData(nullptr, stale.data(), static_cast<int>(stale.size()));
    ASSERT_TRUE(WaitUntil([&] { return voice().QueuedPayloads() == 0; }));
    voice().OnVoiceData(nullptr, stale.data(), static_cast<int>(stale.size()));

    voice().ClearQueues();
    EXPECT_EQ(voice().QueuedPcm(), 0u);
    EXPECT_EQ(voice().QueuedPayloads(), 0u);
    EXPECT_EQ(voice().QueuedDecoded(), 0u);
    m_encoded.Release();

    voice().PushPcm(kPeer, pcm.data(), 1600);
    const Bytes fresh = Encoded(CallPcm(0.2));
    voice().OnVoiceData(nullptr, fresh.data(), static_cast<int>(fresh.size()));

    ASSERT_TRUE(m_encoded.WaitForPackets(2));
    EXPECT_EQ(DecodedLengths(m_encoded.Packets()), (std::vector<size_t>{6400, 1600}));
    ASSERT_TRUE(TickUntilDelivered(1));
    EXPECT_EQ(m_delivered.front(), Decoded(fresh));
}

TEST_F(CVoiceDataTest, DestructionJoinsBothThreadsWithWorkQueued) {
    auto owner = std::make_unique<FakeSession>();
    owner->CreateSession();
    VoiceData& queued = owner->client().Jingle().VoiceData();
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto lateCall = std::make_shared<std::atomic<bool>>(false);
    queued.SetPacketSink([destroyed, lateCall](const char*, int) {
        if (*destroyed) {
            *lateCall = true;
        }
    });
    owner->client().SetJingleHandler(&m_handler);
    const Bytes pcm = CallPcm(0.4);
    const Bytes payload = Encoded(pcm);
    for (int i = 0; i < 50; ++i) {
        queued.PushPcm(kPeer, pcm.data(), static_cast<int>(pcm.size()));
        queued.OnVoiceData(nullptr, payload.data(), static_cast<int>(payload.size()));
    }

    owner.reset();
    *destroyed = true;
    EXPECT_FALSE(*lateCall);
}

// The codec threads sleep on their queues: an idle process spends next to no CPU time. The
// second is a measuring window, not a wait for an event.
TEST_F(CVoiceDataTest, IdleCodecThreadsSleep) {
    client().SetJingleHandler(&m_handler);
    const Bytes pcm = CallPcm(0.4);
    voice().PushPcm(kPeer, pcm.data(), static_cast<int>(pcm.size()));
    const Bytes payload = Encoded(pcm);
    voice().OnVoiceData(nullptr, payload.data(), static_cast<int>(payload.size()));
    ASSERT_TRUE(m_encoded.WaitForPackets(1));
    ASSERT_TRUE(TickUntilDelivered(1));

    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    const double cpuMilliseconds =
        (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
    EXPECT_LT(cpuMilliseconds, 30.0) << "CPU time of an idle second, in ms";
}
