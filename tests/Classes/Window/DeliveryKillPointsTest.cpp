// Texts survive their receiver killed (SIGKILL) at each point of their way into its store, and a
// store that takes no texts: the receiver is the whole program (mireval_window_peer, its hub's
// batch and message writer on its SQLite file), stopped dead at the point and killed; its
// senders are protocol cores in processes of their own (mireval_test_peer); all talk through the
// local service. After a restart the receiver's store holds each text exactly once.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "Classes/Support/HandPhoneNumber.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/PeerProcess.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::PeerProcess;
using mireval::test::readRows;
using mireval::test::WindowDriver;

const QString kReceiver = QStringLiteral("13900000021");
const std::vector<std::string> kSenders = {"13900000022", "13900000023"};
const std::string kPassword = "kill-points";

struct KillPoint {
    const char* name;
    int textsPerSender;  // texts each sender leaves before the receiver starts
    bool online;         // one text more goes to the receiver while it is online
    const char* pause;   // where the receiver stops dead (see WindowPeerProgram.cpp)
};

// The backlog is taken in commits of at most 100 texts; its ping's answer follows the last one.
const KillPoint kKillPoints[] = {
    {"BacklogReadNotStored", 125, false, "arrival:150"},
    {"BacklogMidBatch", 125, false, "stored:100"},
    {"BacklogStoredPingUnanswered", 125, false, "stored:250"},
    {"BacklogPingAnswered", 15, false, "ping-answered"},
    {"OnlineTextReadNotStored", 0, true, "arrival:1"},
    {"OnlineTextStoredReceiptUnsent", 0, true, "stored:1"},
};

// A receiver that has signed up on this machine, and two senders with accounts.
class ReceiverAndSenders : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        for (const std::string& phone : kSenders)
            ASSERT_TRUE(service.addAccount(phone, kPassword));
    }
    void TearDown() override {
        for (PeerProcess* peer : {&receiver, &firstSender, &secondSender})
            if (peer->running()) {
                peer->run("quit");
                peer->waitForExit(WindowDriver::StepTimeoutMs);
            }
        mireval::test::removeFolder(home);
    }

    bool startReceiver(const char* pause = nullptr) {
        std::vector<std::string> argv = {MIREVAL_WINDOW_PEER,       home,
                                         service.address(),         service.logPath(),
                                         service.certificatePath(), receiver.commandFile()};
        if (pause != nullptr)
            argv.push_back(pause);
        const int from = receiver.mark();
        return receiver.start(argv) && !receiver.waitForLine("ready", from).isEmpty();
    }
    bool startSender(PeerProcess& sender, const std::string& phone) {
        const int from = sender.mark();
        return sender.start({MIREVAL_TEST_PEER, service.jid(phone), kPassword,
                             service.certificatePath(), sender.commandFile()}) &&
               !sender.waitForLine("ready", from).isEmpty();
    }
    // How many lines `peer` printed that start with `prefix`.
    static int linesStarting(const PeerProcess& peer, const QString& prefix) {
        int count = 0;
        for (const QString& line : peer.said())
            count += line.startsWith(prefix) ? 1 : 0;
        return count;
    }
    // The texts whose receipts reached `sender` ("acked JID TEXT").
    static QStringList ackedTexts(const PeerProcess& sender) {
        QStringList texts;
        for (const QString& line : sender.said())
            if (line.startsWith("acked "))
                texts << line.section(' ', 2);
        return texts;
    }
    QString database() const {
        return QString::fromStdString(home) + "/" + HandPhoneNumber::stringMD5(kReceiver) +
               "/mireval.sqlite";
    }
    // The texts the receiver stored, in text order, each as often as it is stored.
    QStringList storedTexts() const {
        return readRows(database(),
                        "SELECT MessageText FROM MessageTabel WHERE MessageFrom = 0 AND "
                        "MessageType = 0 ORDER BY MessageText");
    }
    std::string describe() const {
        return ("receiver:\n" + receiver.log() + "\nsender:\n" + firstSender.log()).toStdString() +
               "\nservice:\n" + service.log();
    }

    LocalService service;
    std::string home = mireval::test::makeTempFolder("mireval-kill-points");
    PeerProcess receiver{"kill-points-receiver"};
    PeerProcess firstSender{"kill-points-sender-1"};
    PeerProcess secondSender{"kill-points-sender-2"};

    // The receiver signs up and quits; both senders log in.
    void signUpAndLogInSenders() {
        ASSERT_TRUE(startReceiver()) << describe();
        ASSERT_EQ(receiver.run("sign-up " + kReceiver), "ok") << describe();
        ASSERT_EQ(receiver.run("quit"), "ok") << describe();
        ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
        ASSERT_TRUE(startSender(firstSender, kSenders[0])) << describe();
        ASSERT_TRUE(startSender(secondSender, kSenders[1])) << describe();
    }
    // `sender` leaves `count` texts "PREFIX 1".. for the receiver, and the service keeps them.
    void leaveTexts(PeerProcess& sender, int count, const QString& prefix, QStringList* texts) {
        ASSERT_TRUE(sender.command(QString("texts %1 %2 %3")
                                       .arg(QString::fromStdString(receiverJid()))
                                       .arg(count)
                                       .arg(prefix)));
        for (int n = 1; n <= count; ++n)
            *texts << QString("%1 %2").arg(prefix).arg(n);
        ASSERT_TRUE(WindowDriver::waitFor([&] { return linesStarting(sender, "taken ") == count; }))
            << describe();
    }
    std::string receiverJid() const { return service.jid(kReceiver.toStdString()); }
    bool serviceLetTheBacklogGo() const {
        return service.log().find(kReceiver.toStdString() + " has its offline texts") !=
               std::string::npos;
    }
};

void PrintTo(const KillPoint& point, std::ostream* out) {
    *out << point.name;
}

class DeliveryKillPoints : public ReceiverAndSenders,
                           public testing::WithParamInterface<KillPoint> {};

TEST_P(DeliveryKillPoints, NoTextIsLostOrStoredTwice) {
    const KillPoint& point = GetParam();
    signUpAndLogInSenders();
    if (HasFatalFailure())
        return;
    QStringList expected;
    if (point.textsPerSender > 0) {
        leaveTexts(firstSender, point.textsPerSender, "backlog-1", &expected);
        leaveTexts(secondSender, point.textsPerSender, "backlog-2", &expected);
        if (HasFatalFailure())
            return;
    }

    ASSERT_TRUE(startReceiver(point.pause)) << describe();
    if (point.online) {
        ASSERT_EQ(receiver.run("wait-online"), "ok") << describe();
        const QString text = QStringLiteral("online text");
        ASSERT_TRUE(
            firstSender.command("text " + QString::fromStdString(receiverJid()) + " " + text));
        expected << text;
    }
    ASSERT_FALSE(receiver.waitForLine(QString("paused ") + point.pause).isEmpty()) << describe();
    ::kill(receiver.pid(), SIGKILL);
    ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
    // Nothing told a sender that the receiver has a text before it was stored (a backlog that
    // came in pieces is answered piece by piece: each once stored), nor the service that the
    // receiver has its backlog before all of it was.
    const bool answered = QString(point.pause) == "ping-answered";
    if (!answered) {
        if (point.online)
            EXPECT_EQ(linesStarting(firstSender, "acked "), 0) << describe();
        const QStringList stored = storedTexts();
        for (const PeerProcess* sender : {&firstSender, &secondSender})
            for (const QString& text : ackedTexts(*sender))
                EXPECT_TRUE(stored.contains(text)) << text.toStdString() << " acked, not stored\n"
                                                   << describe();
        EXPECT_FALSE(serviceLetTheBacklogGo());
    }

    ASSERT_TRUE(startReceiver()) << describe();
    ASSERT_EQ(receiver.run("wait-online"), "ok") << describe();
    expected.sort();
    // Stored, and told: the service let the backlog go, the online text's sender has its
    // receipt; nothing more comes after that.
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return storedTexts().size() >= expected.size() &&
               (point.online ? linesStarting(firstSender, "acked ") == 1
                             : serviceLetTheBacklogGo());
    })) << describe();
    EXPECT_EQ(storedTexts(), expected);
}

// A store that takes no texts (a damaged or full file: here a trigger refuses every new
// message row): the texts kept for the receiver are not acknowledged, the window says so, and
// the session ends; once the store takes texts again they arrive, once each.
TEST_F(ReceiverAndSenders, AStoreThatTakesNoTextsAcknowledgesNothingAndSaysSo) {
    signUpAndLogInSenders();
    if (HasFatalFailure())
        return;
    QStringList expected;
    leaveTexts(firstSender, 3, "kept", &expected);
    if (HasFatalFailure())
        return;
    const auto refuse = [&](const char* statement) {
        SQLite::Database store(database().toStdString(), SQLite::OPEN_READWRITE);
        store.exec(statement);
        return true;
    };
    ASSERT_TRUE(
        refuse("CREATE TRIGGER refuse BEFORE INSERT ON MessageTabel "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));

    ASSERT_TRUE(startReceiver()) << describe();
    const int from = receiver.mark();
    ASSERT_EQ(receiver.run("alert"), "ok") << describe();
    EXPECT_TRUE(receiver.waitForLine("alert 消息记录无法保存 / ", from).startsWith("alert "))
        << describe();
    EXPECT_EQ(receiver.run("screenshot store-takes-no-texts"), "ok") << describe();
    EXPECT_EQ(receiver.run("wait-status Mireval(未连接)"), "ok") << describe();
    EXPECT_EQ(linesStarting(firstSender, "acked "), 0) << describe();
    EXPECT_FALSE(serviceLetTheBacklogGo()) << describe();
    EXPECT_TRUE(storedTexts().isEmpty());

    ASSERT_EQ(receiver.run("quit"), "ok") << describe();
    ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
    ASSERT_TRUE(refuse("DROP TRIGGER refuse"));
    ASSERT_TRUE(startReceiver()) << describe();
    EXPECT_TRUE(WindowDriver::waitFor([&] { return serviceLetTheBacklogGo(); })) << describe();
    EXPECT_EQ(storedTexts(), expected);
}

// The receiver's own text, stored but not yet handed to its core when the program is killed,
// shows failed (with its resend button) once the program is started again, instead of sending
// for good: nothing of the new run will send it.
TEST_F(ReceiverAndSenders, AnOwnTextStoredButNotSentWhenKilledShowsFailedAfterTheRestart) {
    signUpAndLogInSenders();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(startReceiver("own-stored:1")) << describe();
    ASSERT_EQ(receiver.run("wait-online"), "ok") << describe();
    ASSERT_EQ(receiver.run("search " + QString::fromStdString(kSenders[0])), "ok") << describe();
    ASSERT_EQ(receiver.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(receiver.run("wait chatInputText"), "ok") << describe();
    ASSERT_EQ(receiver.run("type chatInputText left behind"), "ok") << describe();
    ASSERT_TRUE(receiver.command("return chatInputText"));
    ASSERT_FALSE(receiver.waitForLine("paused own-stored:1").isEmpty()) << describe();
    ::kill(receiver.pid(), SIGKILL);
    ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
    const QString status =
        "SELECT MessageStatus FROM MessageTabel WHERE MessageFrom = 1 AND MessageText = "
        "'left behind'";
    ASSERT_EQ(readRows(database(), status), QStringList{"0"}) << "stored, sending";

    ASSERT_TRUE(startReceiver()) << describe();
    ASSERT_EQ(receiver.run("wait-online"), "ok") << describe();
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        return readRows(database(), status) == QStringList{"4"};
    })) << describe()
        << readRows(database(), status).join(' ').toStdString();
    ASSERT_EQ(receiver.run("search " + QString::fromStdString(kSenders[0])), "ok") << describe();
    ASSERT_EQ(receiver.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(receiver.run("wait chatInputText"), "ok") << describe();
    EXPECT_EQ(receiver.run("screenshot own-text-left-sending-shows-failed"), "ok") << describe();
    EXPECT_EQ(linesStarting(firstSender, "message "), 0) << "nothing went out";
}

// A large picture whose preview was still being made, off the window's thread, when the program
// was killed: nothing told the sender or the service that it arrived, so the service offers it
// again at the restart, and the chat shows it then, made from a whole file.
TEST_F(ReceiverAndSenders, APictureWhosePreviewWasBeingMadeWhenKilledIsShownAfterTheRestart) {
    signUpAndLogInSenders();
    if (HasFatalFailure())
        return;
    const QString picture = QString::fromStdString(home) + "/huge.png";
    {
        QImage pixels(5000, 5000, QImage::Format_Grayscale8);
        pixels.fill(200);
        ASSERT_TRUE(pixels.save(picture));
    }
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The sender's report of the receiver's receipt for the file.
    const QString receipt = QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    const auto receipts = [&] {
        int count = 0;
        for (const QString& line : firstSender.said())
            count += line.startsWith("signal ") && line.endsWith(" " + receipt) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(startReceiver("picture-decoding")) << describe();
    ASSERT_EQ(receiver.run("wait-online"), "ok") << describe();
    ASSERT_TRUE(
        firstSender.command("file " + QString::fromStdString(receiverJid()) + " 1 " + picture));
    ASSERT_FALSE(receiver.waitForLine("paused picture-decoding").isEmpty()) << describe();
    ::kill(receiver.pid(), SIGKILL);
    ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
    const QString row = "SELECT MessageStatus, MessageText FROM MessageTabel WHERE MessageType = 1";
    EXPECT_EQ(readRows(database(), row), QStringList{"6|"}) << "announced, nothing shown yet";
    EXPECT_EQ(receipts(), 0) << "the sender heard it arrived";

    ASSERT_TRUE(startReceiver()) << describe();
    ASSERT_EQ(receiver.run("wait-online"), "ok") << describe();
    QStringList shown;
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        shown = readRows(database(), row);
        return shown.size() == 1 && shown[0].startsWith("5|");
    })) << describe()
        << shown.join('\n').toStdString();
    ASSERT_EQ(receiver.run("search " + QString::fromStdString(kSenders[0])), "ok") << describe();
    ASSERT_EQ(receiver.run("tap-text 聊天"), "ok") << describe();
    const int from = receiver.mark();
    ASSERT_EQ(receiver.run("wait-picture"), "ok") << describe();
    EXPECT_EQ(receiver.waitForLine("picture ", from).section(' ', 1, 1),
              shown.value(0).section('|', 1))
        << describe();
    EXPECT_EQ(QImage(shown.value(0).section('|', 1)).size(), QSize(160, 160));
    EXPECT_EQ(receiver.run("screenshot huge-picture-decoding-when-killed"), "ok") << describe();
    EXPECT_TRUE(WindowDriver::waitFor([&] { return receipts() == 1; })) << describe();
}

INSTANTIATE_TEST_SUITE_P(Receiver, DeliveryKillPoints, testing::ValuesIn(kKillPoints),
                         [](const testing::TestParamInfo<KillPoint>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
