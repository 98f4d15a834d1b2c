#include "Classes/App/SessionReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/CXmppClient.h"

namespace {

// The core with a session socket of the test's: what the reader asks of it is written down.
class SocketClient : public CXmppClient {
  public:
    explicit SocketClient(int socket) : socket_(socket) {}
    int SessionSocket() const override { return socket_; }
    int ReceiveNow() override {
        char byte = 0;
        if (::read(socket_, &byte, 1) == 1)
            calls << "receive";
        return 1;
    }
    int PumpOutgoing() override {
        calls << "pump";
        return 1;
    }

    QStringList calls;

  private:
    int socket_;
};

// A download asks for its next chunk as the one before arrives: input read between two ticks
// is followed by the send pump at once, not at the next tick, which would hold a download to
// one chunk a tick (a card of 1.7 MB to 44 s).
TEST(SessionReaderTest, InputBetweenTicksIsFollowedByTheSendPump) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    SocketClient client(ends[0]);
    SessionReader reader(client, [] {});
    reader.receiveBetweenTicks();  // the first call only starts watching the session's socket
    ASSERT_EQ(reader.watchedSessionSocket(), ends[0]);

    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    const QDeadlineTimer deadline(10000);
    while (!client.calls.contains("receive") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(client.calls, QStringList({"receive", "pump"}))
        << client.calls.join(" ").toStdString();
    reader.stop();
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
