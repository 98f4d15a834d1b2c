#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/CXmppClient.h"
#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMessageHandler.h"

namespace {

using Messages = CMessageHandlerT<CXmppClient>;

constexpr size_t kSocketBuffer = 1024;

// A connected session whose transport hands over one socket buffer a read, as a TCP socket
// does, with texts from one peer waiting on it.
class ReceiveTickTest : public testing::Test {
  protected:
    void SetUp() override {
        CXmppClient& client = session.client();
        client.SetClock(&clock);
        client.SetMessageHandler(&messages);
        session.Connect();
        client.Session()->registerMessageHandler(static_cast<Messages*>(&client));
        session.wire()->serveInBuffersOf(kSocketBuffer);
    }

    // Queues `count` texts ("text N", numbered on from the last queued), each about a fifth
    // of a socket buffer.
    void QueueTexts(int count) {
        for (int i = 0; i < count; ++i, ++queued) {
            session.wire()->queueInput(
                "<message type='chat' from='13900000000@mireval.test/mv' to='13800000000@"
                "mireval.test/mv' id='t" +
                std::to_string(queued) + "'><body>text " + std::to_string(queued) + " " +
                std::string(120, 'x') + "</body></message>");
        }
    }

    // The texts received so far, in order, as their numbers.
    std::vector<int> Received() const {
        std::vector<int> numbers;
        for (const std::string& event : messages.events) {
            const size_t at = event.find(" text ");
            if (at != std::string::npos) {
                numbers.push_back(std::stoi(event.substr(at + 6)));
            }
        }
        return numbers;
    }

    static std::vector<int> Numbers(int count) {
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i) {
            numbers.push_back(i);
        }
        return numbers;
    }

    FakeSession session;
    ManualClock clock;
    RecordingMessageHandler messages;
    int queued = 0;
};

TEST_F(ReceiveTickTest, OneTickReadsEverythingWaitingOnTheConnection) {
    // A budget no loaded machine uses up: what is waiting decides when the tick stops.
    session.client().SetReceiveBudget(std::chrono::seconds(60));
    const struct {
        const char* name;
        int texts;
    } cases[] = {
        {"nothing waiting", 0},
        {"one text", 1},
        {"many socket buffers", 60},
        {"one text again", 1},
    };
    for (const auto& waiting : cases) {
        SCOPED_TRACE(waiting.name);
        QueueTexts(waiting.texts);
        const int readsBefore = session.wire()->recvCalls();
        session.client().OnTimer();
        EXPECT_EQ(Received(), Numbers(queued));
        EXPECT_EQ(session.wire()->waitingBytes(), 0U);
        EXPECT_FALSE(session.client().ReceiveBudgetUsedUp());
        if (waiting.texts == 0) {
            EXPECT_EQ(session.wire()->recvCalls() - readsBefore, 1);  // one look, no spinning
        }
    }
}

TEST_F(ReceiveTickTest, AFloodBeyondTheTickBudgetGoesOnAtTheNextTicksInOrder) {
    session.client().SetReceiveBudget(std::chrono::microseconds(0));
    QueueTexts(60);
    session.client().OnTimer();
    const size_t afterFirstTick = Received().size();
    EXPECT_GT(afterFirstTick, 0U);
    EXPECT_LT(afterFirstTick, 60U);
    EXPECT_GT(session.wire()->waitingBytes(), 0U);
    EXPECT_TRUE(session.client().ReceiveBudgetUsedUp());

    // Each tick says whether input may still wait, until one finds nothing more.
    int ticks = 1;
    while (session.client().ReceiveBudgetUsedUp() && ticks < 100) {
        session.client().OnTimer();
        ++ticks;
    }
    EXPECT_EQ(Received(), Numbers(60));
    EXPECT_EQ(session.wire()->waitingBytes(), 0U);
    EXPECT_GT(ticks, 2);
}

}  // namespace
