// Two users chat through the local service, each in the whole program's window: A in this
// process, B in a process of its own (mireval_window_peer), both driven like users. Every step
// leaves a screenshot of each window in screenshots/two-windows-TEST-A-*.png
// and two-windows-TEST-B-*.png.
#include <gtest/gtest.h>

#include <QDir>

#include <string>

#include "Classes/AppCore/HandPhoneNumber.h"
#include "Classes/AppCore/UserFolderPath.h"
#include "core/IXmppClient.h"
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

const QString kPhoneA = QStringLiteral("13900000001");
const QString kPhoneB = QStringLiteral("13900000002");

class TwoWindows : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        const QString test = testing::UnitTest::GetInstance()->current_test_info()->name();
        prefix = "two-windows-" + test + "-";
        a.setScreenshotPrefix(prefix + "A-");
    }
    void TearDown() override {
        if (b.running()) {
            b.run("quit");
            b.waitForExit(WindowDriver::StepTimeoutMs);
        }
        mireval::test::removeFolder(homeB);
    }

    QString jid(const QString& phone) const {
        return QString::fromStdString(service.jid(phone.toStdString()));
    }

    // Starts B's window on its documents folder (again, after a quit: it finds its login).
    bool startB() {
        const int from = b.mark();
        return b.start({MIREVAL_WINDOW_PEER, homeB, service.address(), service.logPath(),
                        b.commandFile()}) &&
               !b.waitForLine("ready", from).isEmpty() && b.run("prefix " + prefix + "B-") == "ok";
    }

    // A's and B's database files.
    QString databaseA() const { return userFolderPath + "/mireval.sqlite"; }
    QString databaseB() const {
        return QString::fromStdString(homeB) + "/" + HandPhoneNumber::stringMD5(kPhoneB) +
               "/mireval.sqlite";
    }
    // Waits until `select` finds exactly `rows` in the database file at `path`.
    static bool waitForRows(const QString& path, const QString& select, const QStringList& rows) {
        return WindowDriver::waitFor([&] { return readRows(path, select) == rows; });
    }

    // Both windows' screenshots of a step.
    void screenshots(const QString& step) {
        a.screenshot(step);
        EXPECT_EQ(b.run("screenshot " + step), "ok");
    }

    std::string describe() const {
        return ("B said:\n" + b.log()).toStdString() + "\nservice:\n" + service.log();
    }

    // Both sign up; A asks B to be friends; B accepts in the system account's dialogue; B is
    // back on the conversation list.
    void becomeFriends() {
        a.launch();
        QString failure;
        ASSERT_TRUE(a.signUp(kPhoneA.toStdString(), &failure)) << failure.toStdString();
        ASSERT_TRUE(startB()) << describe();
        ASSERT_EQ(b.run("sign-up " + kPhoneB), "ok") << describe();
        screenshots("01-signed-up");

        // The window has no screen yet to ask someone to be a friend: A's core is asked as that
        // screen will ask it.
        ASSERT_EQ(ixmppClient->AddFriend(jid(kPhoneB).toUtf8().constData(), nullptr, 0), 0);
        ASSERT_TRUE(waitForRows(databaseB(), "SELECT RequesterJid, Status FROM FriendRequestTable",
                                {jid(kPhoneA) + "|0"}))
            << describe();
        screenshots("02-friend-request");

        ASSERT_EQ(b.run("tap-text 10000"), "ok") << describe();
        ASSERT_EQ(b.run("wait acceptRequest_" + jid(kPhoneA)), "ok") << describe();
        screenshots("03-system-dialogue");
        ASSERT_EQ(b.run("tap acceptRequest_" + jid(kPhoneA)), "ok") << describe();
        const QString friends = "SELECT IsFriends FROM ContactsTable WHERE UserJid = '%1'";
        ASSERT_TRUE(waitForRows(databaseB(), friends.arg(jid(kPhoneA)), {"1"})) << describe();
        ASSERT_TRUE(waitForRows(databaseA(), friends.arg(jid(kPhoneB)), {"1"})) << describe();
        screenshots("04-friends");
        ASSERT_EQ(b.run("back"), "ok") << describe();
        ASSERT_EQ(b.run("wait-text 10000"), "ok") << describe();
    }

    QString prefix;
    LocalService service;
    WindowDriver a{service};
    std::string homeB = mireval::test::makeTempFolder("mireval-home-b");
    PeerProcess b{"window-peer-b"};
};

TEST_F(TwoWindows, TwoUsersBecomeFriendsThroughTheSystemDialogue) {
    becomeFriends();
}

}  // namespace
