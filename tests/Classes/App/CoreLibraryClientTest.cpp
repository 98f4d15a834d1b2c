// The program's client: what it answers before the protocol core is loaded, what it hands the
// core once loaded, and the core's own library loaded by a login.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "Classes/App/CoreLibraryClient.h"
#include "core/CXmppClient.h"
#include "core/ClientResult.h"
#include "core/CoreLibrary.h"
#include "platform/foundation/PluginLibrary.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingConnectionHandler.h"

using mireval::test::LocalService;

namespace {

constexpr const char* kPhone = "13800000071";
constexpr const char* kPassword = "core-library-secret";

bool coreLibraryMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(QByteArray("/") + CoreLibrary::FileName);
}

int logIn(IXmppClient& client, const LocalService& service) {
    return client.Login(service.jid(kPhone).c_str(), kPassword, 2, "device-71", "2.3", 1);
}

}  // namespace

// Until an operation needs the core, the client answers what a core without a session answers,
// and loads nothing; the first operation that needs the core loads it.
TEST(CoreLibraryClientTest, AnswersAsACoreWithoutASessionUntilAnOperationNeedsTheCore) {
    RecordingConnectionHandler events;
    CXmppClient core;
    int loads = 0;
    CoreLibraryClient client([&](QString*) -> IXmppClient* {
        ++loads;
        return &core;
    });
    CXmppClient fresh;
    char buffer[64] = {};
    struct Case {
        const char* operation;
        std::function<int(IXmppClient&)> run;
    };
    const std::vector<Case> cases = {
        {"null handler", [](IXmppClient& c) { return c.SetConnectionHandler(nullptr); }},
        {"handler", [&](IXmppClient& c) { return c.SetConnectionHandler(&events); }},
        {"folder without separator", [](IXmppClient& c) { return c.SetFileFolder("/tmp/media"); }},
        {"empty user-info folder", [](IXmppClient& c) { return c.SetUserInfoFolder(""); }},
        {"null user-info folder", [](IXmppClient& c) { return c.SetUserInfoFolder(nullptr); }},
        {"folder", [](IXmppClient& c) { return c.SetFileFolder("/tmp/media/"); }},
        {"side channel", [](IXmppClient& c) { return c.EnableUdpHeartbeat(1); }},
        {"voice quality", [](IXmppClient& c) { return c.SetVoiceQuality(2); }},
        {"connected", [](IXmppClient& c) { return c.IsConnected(); }},
        {"tick", [](IXmppClient& c) { return c.OnTimer(); }},
        {"send pump", [](IXmppClient& c) { return c.PumpOutgoing(); }},
        {"receive", [](IXmppClient& c) { return c.ReceiveNow(); }},
        {"session socket", [](IXmppClient& c) { return c.SessionSocket(); }},
        {"budget used up", [](IXmppClient& c) { return int(c.ReceiveBudgetUsedUp()); }},
        {"received", [](IXmppClient& c) { return int(c.ReceivedInLastTick()); }},
        {"logout", [](IXmppClient& c) { return c.Logout(); }},
    };
    for (const Case& each : cases)
        EXPECT_EQ(each.run(client), each.run(fresh)) << each.operation;
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(client.loaded(), nullptr);

    // Needs the core: its answer is the core's own.
    EXPECT_EQ(client.GetServerName(buffer, sizeof buffer),
              fresh.GetServerName(buffer, sizeof buffer));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(client.loaded(), &core);
    EXPECT_EQ(client.JoinRoom(nullptr), fresh.JoinRoom(nullptr));
    EXPECT_EQ(loads, 1);
}

// A core that cannot be loaded is asked for once; what needs it is then not ready, and what the
// client keeps by itself still works.
TEST(CoreLibraryClientTest, WithoutItsCoreAnOperationThatNeedsItIsNotReady) {
    int loads = 0;
    CoreLibraryClient client([&](QString* error) -> IXmppClient* {
        ++loads;
        *error = QStringLiteral("no such library");
        return nullptr;
    });
    char room[32] = {};
    EXPECT_EQ(client.QueryRoomList(), ResultNotReady);
    EXPECT_EQ(client.CreateRoom(room, sizeof room), ResultNotReady);
    EXPECT_EQ(client.SendChatText("13800000072@127.0.0.1", "hello"), ResultNotReady);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(client.SetFileFolder("/tmp/media/"), ResultOk);
    EXPECT_EQ(client.OnTimer(), 0);
    EXPECT_EQ(client.loaded(), nullptr);
}

// The program's road: handlers set at launch, the login (after the first frame) loads the core's
// own library, which receives the latest handler and logs in; the voice clip encoder is there too.
TEST(CoreLibraryClientTest, ALoginLoadsTheCoreLibraryWithTheHandlersSetBefore) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount(kPhone, kPassword));
    CoreLibraryClient client(CoreLibraryClient::fromLibrary(MIREVAL_CORE_LIBRARY));
    RecordingConnectionHandler replaced;
    RecordingConnectionHandler events;
    ASSERT_EQ(client.SetConnectionHandler(&replaced), ResultOk);
    ASSERT_EQ(client.SetConnectionHandler(&events), ResultOk);
    ASSERT_EQ(client.SetTimeout(IXmppClient::kTrustedCertificateSetting,
                                service.certificatePath().c_str()),
              ResultOk);
    ASSERT_EQ(client.OnTimer(), 0);
    EXPECT_FALSE(coreLibraryMapped());

    ASSERT_EQ(logIn(client, service), ResultOk);
    EXPECT_TRUE(coreLibraryMapped());
    // The library's own client, not the core this test program links.
    EXPECT_NE(client.loaded(), nullptr);
    EXPECT_NE(client.loaded(), ixmppClient);
    ASSERT_TRUE(events.PumpUntil(client, "logged-in")) << events.Describe() << service.log();
    EXPECT_EQ(client.IsConnected(), ResultOk);
    EXPECT_TRUE(replaced.events.empty()) << replaced.Describe();
    EXPECT_NE(foundation::PluginLibrary::resolve(CoreLibrary::FileName, MIREVAL_CORE_LIBRARY,
                                                 CoreLibrary::EncodeVoiceClipEntry),
              nullptr);
    EXPECT_EQ(client.Logout(), ResultOk);
}
