// Voice calls between two users, each in the whole program's window: A in this process, B in a
// process of its own (mireval_window_peer), both against the local service on loopback with the
// file audio backend, so each microphone is a WAV file of its own tone and each speaker writes
// what it played to files. A calls B, B's incoming screen rings and answers, the voice goes both
// ways over the real transport, a hang-up closes both screens and both histories keep the call;
// B declines; B is busy with another caller. Screenshots in screenshots/call-windows-TEST-*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Calls/Audio/AudioOutputThread.h"
#include "Classes/Calls/InCallViewController.h"
#include "Classes/Calls/OnCallViewController.h"
#include "Classes/Calls/RecentCallCell.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Store/DBManager.h"
#include "core/CXmppClient.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingCallHandler.h"
#include "tests/support/TestPeer.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/PeerProcess.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::PeerProcess;
using mireval::test::readRows;
using mireval::test::WindowDriver;

const QString kPhoneA = QStringLiteral("13900000031");
const QString kPhoneB = QStringLiteral("13900000032");
const QString kPhoneC = QStringLiteral("13900000033");
const QString kPassword = QStringLiteral("call-window-secret");
// The pitch each microphone hears, apart from each other and from every call tone.
constexpr double kPitchA = 700;
constexpr double kPitchB = 1100;
// 0.1 s windows of 8000 Hz sound.
constexpr int kWindowSamples = 800;

// `seconds` of a steady tone at `pitch`, 8000 Hz mono.
QByteArray tone(double pitch, double seconds) {
    const int count = int(8000 * seconds);
    QByteArray samples(count * 2, Qt::Uninitialized);
    for (int n = 0; n < count; ++n)
        qToLittleEndian(qint16(12000 * std::sin(2 * M_PI * pitch * n / 8000)),
                        samples.data() + n * 2);
    return samples;
}

// What each 0.1 s window of a WAV file holds: 'p' mostly sound at `pitch` (Goertzel), 'q'
// next to nothing, '-' anything else.
QString windowsOf(const QString& path, double pitch) {
    audio::AudioFormat format;
    QByteArray bytes;
    if (!audio::WavFile::read(path, &format, &bytes) || format != audio::AudioFormat::call())
        return {};
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const int count = int(bytes.size() / 2);
    const double coefficient = 2 * std::cos(2 * M_PI * pitch / 8000);
    QString windows;
    for (int start = 0; start + kWindowSamples <= count; start += kWindowSamples) {
        double energy = 0, s1 = 0, s2 = 0;
        for (int n = 0; n < kWindowSamples; ++n) {
            const double x = qFromLittleEndian(samples[start + n]);
            energy += x * x;
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (energy < kWindowSamples * 100.0 * 100.0)
            windows += 'q';
        else if (2 * power / (kWindowSamples * energy) > 0.5)
            windows += 'p';
        else
            windows += '-';
    }
    return windows;
}

// The windows (as windowsOf) of the file in `speakerFolder` that holds the most sound at
// `pitch`: the call's playback among the tones' playbacks.
QString callPlayback(const QString& speakerFolder, double pitch) {
    QString best;
    for (const QString& name : QDir(speakerFolder).entryList({"playback-*.wav"}, QDir::Files)) {
        const QString windows = windowsOf(speakerFolder + "/" + name, pitch);
        if (windows.count('p') > best.count('p'))
            best = windows;
    }
    return best;
}

// How many windows at the end of `windows` are quiet.
int quietAtTheEnd(const QString& windows) {
    int quiet = 0;
    while (quiet < windows.size() && windows.at(windows.size() - 1 - quiet) == 'q')
        ++quiet;
    return quiet;
}

// Both windows logged in once for all the tests, against one service.
struct CallSession {
    // Starts the service and both windows; "" when both are online, else what failed.
    QString start();
    void stop();

    LocalService service;
    WindowDriver a{service};
    std::string homeB = mireval::test::makeTempFolder("mireval-home-b");
    PeerProcess b{"window-peer-call-b"};
};

QString CallSession::start() {
    if (!service.running())
        return "no service: " + QString::fromStdString(service.log());
    for (const QString& phone : {kPhoneA, kPhoneB, kPhoneC})
        if (!service.addAccount(phone.toStdString(), kPassword.toStdString()))
            return "no account " + phone;
    // Both programs on one machine: each takes a call port the system picks.
    qputenv("MIREVAL_CALL_PORT", "0");
    if (!audio::WavFile::write(a.home() + "/microphone.wav", audio::AudioFormat::call(),
                               tone(kPitchA, 8.0)) ||
        !audio::WavFile::write(QString::fromStdString(homeB) + "/microphone.wav",
                               audio::AudioFormat::call(), tone(kPitchB, 8.0)))
        return "no microphone files";
    audio::AudioDevice::setCurrent(std::make_unique<audio::FileAudioDevice>(
        a.home() + "/microphone.wav", a.home() + "/speaker"));
    a.launch();
    if (!a.logIn(kPhoneA, kPassword) || !a.waitForTabBar())
        return "A is not logged in";
    const int from = b.mark();
    if (!b.start({MIREVAL_WINDOW_PEER, homeB, service.address(), service.logPath(),
                  service.certificatePath(), b.commandFile()}) ||
        b.waitForLine("ready", from).isEmpty())
        return "B did not start: " + b.log();
    if (b.run("log-in " + kPhoneB + " " + kPassword) != "ok")
        return "B is not logged in: " + b.log();
    // Calls go out once the core knows its STUN servers.
    auto* core = dynamic_cast<CXmppClient*>(ixmppClient);
    if (core == nullptr || !WindowDriver::waitFor([&] { return !core->ResolvedHosts().empty(); }))
        return "A knows no STUN server";
    return {};
}

void CallSession::stop() {
    if (b.running()) {
        b.run("quit");
        b.waitForExit(WindowDriver::StepTimeoutMs);
    }
    a.quit();
    audio::AudioDevice::setCurrent(nullptr);
    qunsetenv("MIREVAL_CALL_PORT");
    mireval::test::removeFolder(homeB);
}

class CallWindows : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        session = new CallSession;
        failure = new QString(session->start());
    }
    static void TearDownTestSuite() {
        session->stop();
        delete session;
        delete failure;
        session = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(failure->isEmpty()) << failure->toStdString();
        const QString test = testing::UnitTest::GetInstance()->current_test_info()->name();
        prefix = "call-windows-" + test + "-";
        a.setScreenshotPrefix(prefix + "A-");
        ASSERT_EQ(b.run("prefix " + prefix + "B-"), "ok");
        // Each test starts on the conversation list.
        a.hub().tabBarController()->setSelectedIndex(0);
        callsBeforeA = calls(databaseA()).size();
        callsBeforeB = calls(databaseB()).size();
    }

    QString jid(const QString& phone) const {
        return QString::fromStdString(service.jid(phone.toStdString()));
    }
    QString speakerA() const { return a.home() + "/speaker"; }
    QString speakerB() const { return QString::fromStdString(homeB) + "/speaker"; }
    QString databaseA() const {
        return DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    }
    QString databaseB() const {
        return QString::fromStdString(homeB) + "/" + HandPhoneNumber::stringMD5(kPhoneB) +
               "/mireval.sqlite";
    }
    static QStringList calls(const QString& database) {
        return readRows(database, "SELECT phoneNumber, status FROM RecentCallsTable ORDER BY Z_PK");
    }
    // The duration of the history's newest call.
    static double callDuration(const QString& database) {
        const QStringList rows = readRows(
            database, "SELECT callDuration FROM RecentCallsTable ORDER BY Z_PK DESC LIMIT 1");
        return rows.size() == 1 ? rows.first().toDouble() : -1;
    }

    void screenshots(const QString& step, bool ofB = true) {
        EXPECT_TRUE(a.screenshot(step));
        if (ofB)
            EXPECT_EQ(b.run("screenshot " + step), "ok") << describe();
    }
    std::string describe() const {
        return ("B said:\n" + b.log()).toStdString() + "\nservice:\n" + service.log();
    }
    // What A's call screen shows in its label `name`.
    QString shownAtA(const QString& name) const {
        auto* label = a.visible<uikit::Label>(name);
        return label != nullptr ? label->text() : QString();
    }

    // A calls B and B's incoming screen rings.
    // A dials B on the call tab's pad and B's incoming screen rings.
    void ring(bool bRings = true) {
        a.hub().tabBarController()->setSelectedIndex(3);
        ASSERT_TRUE(a.waitForWidget("dialKey14"));
        for (const QChar digit : kPhoneB)
            ASSERT_TRUE(a.tap(QString("dialKey%1").arg(digit == '0' ? 11 : digit.digitValue())));
        EXPECT_EQ(a.visible<uikit::Label>("dialNumberLabel")->text(), kPhoneB);
        ASSERT_TRUE(a.tap("dialKey14"));
        ASSERT_TRUE(a.waitForWidget("callCancelButton"));
        // In full, or masked once B is a known user of the service that A's address book lacks.
        const QString masked = kPhoneB.left(3) + "****" + kPhoneB.mid(7);
        EXPECT_TRUE(shownAtA("callPhoneLabel") == "正在呼叫(" + kPhoneB + ")" ||
                    shownAtA("callPhoneLabel") == "正在呼叫(" + masked + ")")
            << shownAtA("callPhoneLabel").toStdString();
        EXPECT_EQ(a.hub().navigator().presentOutgoingCall(jid(kPhoneB) + "/mv"), nullptr)
            << "a second call while one is up";
        if (!bRings)
            return;
        ASSERT_EQ(b.run("wait callAcceptButton"), "ok") << describe();
        // Its number shows in full, or masked once A is a known user there (the screen test
        // covers which).
        ASSERT_EQ(b.run("wait callPhoneLabel"), "ok") << describe();
    }

    // Both screens show the call running.
    testing::AssertionResult talking() {
        if (b.run("wait-text 正在通话(" + kPhoneA + ")") != "ok")
            return testing::AssertionFailure() << "B shows no call: " << describe();
        if (!WindowDriver::waitFor(
                [&] { return shownAtA("callPhoneLabel") == "正在通话(" + kPhoneB + ")"; }))
            return testing::AssertionFailure()
                   << "A shows " << shownAtA("callPhoneLabel").toStdString();
        return testing::AssertionSuccess();
    }
    // Waits until A's call screen handed `seconds` more of B's voice to its speaker.
    bool waitForVoiceAtA(double seconds) const {
        auto* screen =
            dynamic_cast<OnCallViewController*>(a.hub().tabBarController()->modalViewController());
        if (screen == nullptr || screen->audioOutputThread() == nullptr)
            return false;
        const qint64 until = screen->audioOutputThread()->bytesPlayed() + qint64(16000 * seconds);
        return WindowDriver::waitFor([&] {
            return screen->audioOutputThread() != nullptr &&
                   screen->audioOutputThread()->bytesPlayed() >= until;
        });
    }
    // The calls each history gained in this test, oldest first.
    QStringList newCallsAtA() const { return calls(databaseA()).mid(callsBeforeA); }
    QStringList newCallsAtB() const { return calls(databaseB()).mid(callsBeforeB); }

    static inline CallSession* session = nullptr;
    static inline QString* failure = nullptr;
    QString prefix;
    LocalService& service = session->service;
    WindowDriver& a = session->a;
    std::string& homeB = session->homeB;
    PeerProcess& b = session->b;
    qsizetype callsBeforeA = 0;
    qsizetype callsBeforeB = 0;
};

TEST_F(CallWindows, BAnswersTheVoiceGoesBothWaysBMutesAndHangsUpAndBothScreensClose) {
    ring();
    screenshots("01-ringing");
    ASSERT_EQ(b.run("tap callAcceptButton"), "ok") << describe();
    ASSERT_TRUE(talking());
    // A hears B's voice for a second and more.
    ASSERT_TRUE(waitForVoiceAtA(1.2)) << describe();
    EXPECT_FALSE(shownAtA("callTimeLabel").isEmpty());
    screenshots("02-talking");

    // B mutes: what reaches A from then on is silence, and the call goes on.
    ASSERT_EQ(b.run("tap callMuteButton"), "ok") << describe();
    ASSERT_TRUE(waitForVoiceAtA(2.4)) << describe();
    screenshots("03-muted");

    ASSERT_EQ(b.run("tap callCancelButton"), "ok") << describe();
    ASSERT_EQ(b.run("wait-gone callCancelButton"), "ok") << describe();
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        return a.visibleWidget("callCancelButton") == nullptr;
    })) << describe();
    screenshots("04-hung-up");

    // Each speaker played the other's tone, as it came over the transport; A's ends in the
    // silence of B's muted microphone.
    const QString heardAtA = callPlayback(speakerA(), kPitchB);
    EXPECT_GE(heardAtA.count('p'), 8) << heardAtA.toStdString();
    EXPECT_GE(quietAtTheEnd(heardAtA), 6) << heardAtA.toStdString();
    const QString heardAtB = callPlayback(speakerB(), kPitchA);
    EXPECT_GE(heardAtB.count('p'), 8) << heardAtB.toStdString();
    EXPECT_EQ(callPlayback(speakerA(), kPitchA).count('p'), 0) << "A heard itself";
    EXPECT_EQ(newCallsAtA(), QStringList{kPhoneB + "|2"});
    EXPECT_EQ(newCallsAtB(), QStringList{kPhoneA + "|1"});
    EXPECT_GT(callDuration(databaseA()), 2.0);
    EXPECT_GT(callDuration(databaseB()), 2.0);
    // A's call tab's history shows it on top, as a call A placed, with how long it lasted.
    a.hub().tabBarController()->setSelectedIndex(1);
    EXPECT_TRUE(a.waitForWidget("callHistoryRow-0-0"));
    auto* mark = a.visible<uikit::Button>("callStatusMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->currentTitle(), RecentCallCell::durationText(callDuration(databaseA())));
    EXPECT_FALSE(mark->currentTitle().isEmpty());
    EXPECT_TRUE(a.screenshot("05-history", {"callStatusMark"}));
}

TEST_F(CallWindows, ACallFromBsProfileIsHungUpByAAndBothScreensClose) {
    // A opens B's profile and taps its call button.
    ASSERT_NE(a.hub().navigator().showFriendInfo(nullptr, jid(kPhoneB), 0), nullptr);
    ASSERT_TRUE(a.waitForWidget("MirCall"));
    ASSERT_TRUE(a.tap("MirCall"));
    ASSERT_TRUE(a.waitForWidget("callCancelButton"));
    ASSERT_EQ(b.run("wait callAcceptButton"), "ok") << describe();
    ASSERT_EQ(b.run("tap callAcceptButton"), "ok") << describe();
    ASSERT_TRUE(talking());
    ASSERT_TRUE(a.tap("callCancelButton"));
    ASSERT_TRUE(
        WindowDriver::waitFor([&] { return a.visibleWidget("callCancelButton") == nullptr; }));
    ASSERT_EQ(b.run("wait-gone callCancelButton"), "ok") << describe();
    screenshots("01-hung-up");
    EXPECT_TRUE(a.waitForWidget("MirCall")) << "A is back on B's profile";
    EXPECT_TRUE(a.tapBackButton());
    EXPECT_EQ(newCallsAtA(), QStringList{kPhoneB + "|2"});
    EXPECT_EQ(newCallsAtB(), QStringList{kPhoneA + "|1"});
}

TEST_F(CallWindows, ACallFromTheChatRingsOverBsChatAndBDeclines) {
    // Both have their chat with the other open.
    ASSERT_EQ(b.run("search " + kPhoneA), "ok") << describe();
    ASSERT_EQ(b.run("tap-text 聊天"), "ok") << describe();
    ASSERT_EQ(b.run("wait chatInputText"), "ok") << describe();
    ASSERT_TRUE(a.search(kPhoneB));
    ASSERT_TRUE(a.tapText(QStringLiteral("聊天")));
    ASSERT_TRUE(a.waitForWidget("chatCallButton"));

    ASSERT_TRUE(a.tap("chatCallButton"));
    ASSERT_TRUE(a.waitForWidget("callCancelButton"));
    ASSERT_EQ(b.run("wait callAcceptButton"), "ok") << describe();
    screenshots("01-ringing-over-the-chat");
    ASSERT_EQ(b.run("tap callCancelButton"), "ok") << describe();
    ASSERT_EQ(b.run("wait-gone callCancelButton"), "ok") << describe();
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        return a.visibleWidget("callCancelButton") == nullptr;
    })) << describe();
    // Each is back in its chat.
    EXPECT_TRUE(a.waitForWidget("chatInputText"));
    EXPECT_EQ(b.run("wait chatInputText"), "ok") << describe();
    screenshots("02-declined");
    EXPECT_TRUE(a.tapBackButton());
    EXPECT_EQ(b.run("back"), "ok") << describe();
    EXPECT_EQ(newCallsAtA(), QStringList{kPhoneB + "|2"});
    // An incoming call never answered is kept as not connected.
    EXPECT_EQ(newCallsAtB(), QStringList{kPhoneA + "|0"});
}

TEST_F(CallWindows, ACallWhileBIsAwayIsInBsHistoryAsMissedAfterItsLogin) {
    ASSERT_EQ(b.run("quit"), "ok");
    ASSERT_TRUE(b.waitForExit(WindowDriver::StepTimeoutMs));
    ring(false);
    ASSERT_TRUE(WindowDriver::waitFor([&] { return shownAtA("callNoticeLabel") == "对方不在线"; }))
        << describe();
    screenshots("01-offline", false);
    ASSERT_TRUE(a.tap("callCancelButton"));
    ASSERT_TRUE(
        WindowDriver::waitFor([&] { return a.visibleWidget("callCancelButton") == nullptr; }));

    // B comes back: the call the service kept for it is not ringing any more, so it is missed.
    const int from = b.mark();
    ASSERT_TRUE(b.start({MIREVAL_WINDOW_PEER, homeB, service.address(), service.logPath(),
                         service.certificatePath(), b.commandFile()}));
    ASSERT_FALSE(b.waitForLine("ready", from).isEmpty()) << describe();
    ASSERT_EQ(b.run("prefix " + prefix + "B-"), "ok");
    ASSERT_EQ(b.run("online " + kPhoneB + " " + kPassword), "ok") << describe();
    EXPECT_TRUE(
        WindowDriver::waitFor([&] { return newCallsAtB() == QStringList{kPhoneA + "|0"}; }, 40000))
        << newCallsAtB().join(", ").toStdString() << describe();
    EXPECT_EQ(b.run("screenshot 02-missed"), "ok");
}

TEST_F(CallWindows, ACallerIsToldThatBIsBusyWithAnotherCall) {
    // C, a core of its own in this process, rings B first.
    RecordingCallHandler callsOfC;
    TestPeer c;
    ASSERT_EQ(c.client.SetTimeout(CXmppClient::kCallPortSetting, "0"), 0);
    ASSERT_EQ(c.client.SetJingleHandler(&callsOfC), 0);
    ASSERT_TRUE(c.LogIn(service.jid(kPhoneC.toStdString()), kPassword.toStdString()));
    auto pumpingC = [&](const std::function<bool()>& condition) {
        return WindowDriver::waitFor([&] {
            c.client.OnTimer();
            c.client.PumpOutgoing();
            return condition();
        });
    };
    ASSERT_TRUE(pumpingC([&] { return !c.client.ResolvedHosts().empty(); }));
    const std::string fullB = jid(kPhoneB).toStdString() + "/mv";
    ASSERT_EQ(c.client.StartCall(fullB.c_str(), 8000, 1, "127.0.0.1"), 0);
    ASSERT_TRUE(b.command("wait callAcceptButton"));
    ASSERT_TRUE(pumpingC([&] { return b.said().contains("ok wait callAcceptButton"); }))
        << describe();

    ASSERT_NE(a.hub().navigator().presentOutgoingCall(jid(kPhoneB) + "/mv"), nullptr);
    ASSERT_TRUE(pumpingC([&] { return shownAtA("callNoticeLabel") == "对方正在通话中"; }))
        << describe();
    screenshots("01-busy");
    EXPECT_EQ(b.run("wait-text " + kPhoneC), "ok") << "B still rings for C";
    ASSERT_TRUE(a.tap("callCancelButton"));
    ASSERT_TRUE(
        WindowDriver::waitFor([&] { return a.visibleWidget("callCancelButton") == nullptr; }));
    EXPECT_EQ(newCallsAtA(), QStringList{kPhoneB + "|2"});
    // C gives up: B's screen closes.
    EXPECT_EQ(c.client.HangUpCall(fullB.c_str()), 0);
    ASSERT_TRUE(b.command("wait-gone callAcceptButton"));
    EXPECT_TRUE(pumpingC([&] { return b.said().contains("ok wait-gone callAcceptButton"); }))
        << describe();
}

}  // namespace
