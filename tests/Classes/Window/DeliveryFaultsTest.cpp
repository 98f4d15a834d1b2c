// What the service took reaches its receiver or goes back to its sender as failed, whatever
// befalls the receiver's link or the service: one row per fault, with real processes (the local
// service; protocol cores in processes of their own, mireval_test_peer, for the senders and the
// receiver; SIGSTOP for a program that reads and acknowledges nothing, SIGKILL for the kills).
// A text counts as taken once its sender's core reports it taken (or its receipt came first), as
// bounced once it reports it failed. (That the program's store keeps one copy of a text handed out
// twice under the same service id is DeliveryKillPointsTest's.)
#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/LocalService.h"
#include "tests/support/window/PeerProcess.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::PeerProcess;
using mireval::test::WindowDriver;

const std::string kPassword = "delivery-faults";
const std::string kReceiver = "13900000031";

enum class Fault {
    ReceiverKilled,  // the receiver's program killed while it is sent texts
    HalfOpenLink,    // its link hangs, and it logs in again from elsewhere
    ServiceKilled,   // the service killed while texts wait for the receiver's ack
    ProgramStopped,  // the receiver stops reading while the texts come, then goes on
};

struct FaultCase {
    const char* name;
    Fault fault;
    int senders;
    int textsEach;
};

// The service's bounds lowered so that a few texts reach them: what may wait for one receiver
// (from one sender, from strangers, in all) and the receipts it remembers beyond what waits.
const LocalService::Limits kLowered = {{"offline.SENDER_TEXTS", "30"},
                                       {"offline.STRANGER_TEXTS", "45"},
                                       {"offline.BACKLOG_TEXTS", "60"},
                                       {"chat.ROUTES_KEPT", "20"}};

// More texts than one sender's share of what may wait for the receiver, and more than the
// receipts remembered (at most 100 from one sender: its core numbers its texts modulo 100).
const FaultCase kFaults[] = {
    {"ReceiverKilledMidStream", Fault::ReceiverKilled, 3, 40},
    {"HalfOpenLink", Fault::HalfOpenLink, 3, 40},
    {"ServiceKilled", Fault::ServiceKilled, 3, 40},
    {"ProgramStoppedWithTextsAwaitingReceipts", Fault::ProgramStopped, 3, 40},
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

// The texts of report lines "<event> <peer> <text...>" (with " <stamp>" behind a message's).
QStringList textsOf(const QStringList& lines, const QString& event, int from = 0) {
    QStringList texts;
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (!lines[i].startsWith(event + " "))
            continue;
        QString text = lines[i].section(' ', 2);
        if (event == "message")
            text = text.section(' ', 0, -2);
        texts << text;
    }
    return texts;
}

class DeliveryFaults : public testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kReceiver, kPassword));
        for (int n = 0; n < GetParam().senders; ++n) {
            const std::string phone = "1390000004" + std::to_string(n);
            ASSERT_TRUE(service.addAccount(phone, kPassword));
            senders.push_back(std::make_unique<PeerProcess>("delivery-faults-sender"));
            ASSERT_TRUE(start(*senders.back(), phone)) << describe();
        }
    }

    bool start(PeerProcess& peer, const std::string& phone) {
        const int from = peer.mark();
        return peer.start({MIREVAL_TEST_PEER, service.jid(phone), kPassword,
                           service.certificatePath(), peer.commandFile()}) &&
               !peer.waitForLine("ready", from).isEmpty();
    }
    static QString prefixOf(size_t sender) { return QString("s%1").arg(sender); }
    // Every text of every sender, and those reported taken, failed, acknowledged by receipt.
    QStringList sent() const {
        QStringList texts;
        for (size_t n = 0; n < senders.size(); ++n)
            for (int t = 1; t <= GetParam().textsEach; ++t)
                texts << QString("%1 %2").arg(prefixOf(n)).arg(t);
        return texts;
    }
    QSet<QString> reported(const QString& event) const {
        QStringList texts;
        for (const auto& sender : senders)
            texts << textsOf(sender->said(), event);
        return {texts.begin(), texts.end()};
    }
    // What the service took: reported taken, or acknowledged by the receiver's receipt before
    // the service's count came.
    QSet<QString> taken() const { return reported("taken") + reported("acked"); }
    QStringList delivered() const {
        return textsOf(receiver.said(), "message") + textsOf(replacement.said(), "message");
    }
    std::string describe() const {
        std::string text = "receiver:\n" + receiver.log().toStdString() + "\nreplacement:\n" +
                           replacement.log().toStdString();
        if (!senders.empty())
            text += "\nfirst sender:\n" + senders.front()->log().toStdString();
        return text + "\nservice:\n" + service.log();
    }

    LocalService service{kLowered};
    std::vector<std::unique_ptr<PeerProcess>> senders;
    PeerProcess receiver{"delivery-faults-receiver"};
    PeerProcess replacement{"delivery-faults-replacement"};
};

TEST_P(DeliveryFaults, EveryTextTakenIsDeliveredOrBouncedToItsSender) {
    const FaultCase& fault = GetParam();
    const std::string receiverJid = service.jid(kReceiver);
    ASSERT_TRUE(start(receiver, kReceiver)) << describe();
    if (fault.fault == Fault::ProgramStopped)
        ::kill(receiver.pid(), SIGSTOP);
    for (size_t n = 0; n < senders.size(); ++n)
        ASSERT_TRUE(senders[n]->command(QString("texts %1 %2 %3")
                                            .arg(QString::fromStdString(receiverJid))
                                            .arg(fault.textsEach)
                                            .arg(prefixOf(n))));
    if (fault.fault != Fault::ProgramStopped) {
        // Mid-stream: the receiver has some, and reads nothing more from here on.
        ASSERT_TRUE(WindowDriver::waitFor([&] { return delivered().size() >= 10; })) << describe();
        ::kill(receiver.pid(), SIGSTOP);
    }
    const QStringList all = sent();
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        return taken().size() + reported("failed").size() == all.size();
    })) << describe();
    const QSet<QString> took = taken();
    const QSet<QString> failed = reported("failed");

    int lastRun = 0;  // where the receiver's last run begins in what it printed
    switch (fault.fault) {
        case Fault::ReceiverKilled:
            ::kill(receiver.pid(), SIGKILL);
            ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
            lastRun = receiver.mark();
            ASSERT_TRUE(start(receiver, kReceiver)) << describe();
            break;
        case Fault::HalfOpenLink:
            // The service hears nothing from the stopped one: the new login ends its session.
            ASSERT_TRUE(start(replacement, kReceiver)) << describe();
            ::kill(receiver.pid(), SIGKILL);
            ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
            break;
        case Fault::ServiceKilled:
            ::kill(service.pid(), SIGKILL);
            ASSERT_TRUE(service.restart()) << service.log();
            ::kill(receiver.pid(), SIGKILL);
            ASSERT_TRUE(receiver.waitForExit(WindowDriver::StepTimeoutMs));
            lastRun = receiver.mark();
            ASSERT_TRUE(start(receiver, kReceiver)) << describe();
            break;
        case Fault::ProgramStopped:
            ::kill(receiver.pid(), SIGCONT);
            break;
    }

    const auto arrived = [&] {
        const QStringList texts = delivered();
        return QSet<QString>(texts.begin(), texts.end());
    };
    ASSERT_TRUE(WindowDriver::waitFor([&] { return arrived().size() >= took.size(); }))
        << describe();
    EXPECT_EQ(arrived(), took) << describe();
    EXPECT_FALSE(failed.intersects(took));
    EXPECT_EQ(took.size() + failed.size(), all.size());
    // Texts handed out again after the fault are those its acks never covered: within one run
    // of the receiver none comes twice.
    const QStringList again = fault.fault == Fault::HalfOpenLink
                                  ? textsOf(replacement.said(), "message")
                                  : textsOf(receiver.said(), "message", lastRun);
    EXPECT_EQ(QSet<QString>(again.begin(), again.end()).size(), again.size()) << describe();
    if (fault.fault == Fault::ProgramStopped) {
        // Every delivered text's receipt reaches its sender.
        EXPECT_TRUE(WindowDriver::waitFor([&] { return reported("acked") == took; }))
            << reported("acked").size() << " receipts for " << took.size() << " texts";
    }
}

INSTANTIATE_TEST_SUITE_P(Service, DeliveryFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
