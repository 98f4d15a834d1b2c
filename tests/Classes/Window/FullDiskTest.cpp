// The whole window with its documents folder on a small filesystem of its own, filled up and then
// given room again: a store that cannot be opened at the start, and one that takes no more texts
// while logged in, each end in a window that logs in by itself once there is room, with the texts
// the service kept. The filesystem is a tmpfs mounted for the test, which needs root (the test
// is skipped where mounting is not allowed).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Store/DBManager.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TabBarItem.h"
#include "tests/support/LocalService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestPeer.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::WindowDriver;

const QString kOwnPhone = QStringLiteral("13800138071");
const QString kPeerPhone = QStringLiteral("13800138072");
const std::string kPassword = "secret-full-disk";

class FullDisk : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        home = QString::fromStdString(mireval::test::makeTempFolder("mireval-full-disk"));
        if (mount("tmpfs", home.toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=48m,mode=0700") != 0) {
            const int error = errno;
            QDir().rmdir(home);
            home.clear();
            GTEST_SKIP() << "no filesystem of its own can be mounted here (it needs root): "
                         << std::strerror(error);
        }
        app = std::make_unique<WindowDriver>(service.address(), service.logPath(),
                                             service.certificatePath(), home);
        app->setScreenshotPrefix(
            "full-disk-" +
            QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-");
        for (const QString& phone : {kOwnPhone, kPeerPhone})
            ASSERT_TRUE(service.addAccount(phone.toStdString(), kPassword));
        ASSERT_TRUE(peer.LogIn(service.jid(kPeerPhone.toStdString()), kPassword));
    }
    void TearDown() override {
        app.reset();
        if (!home.isEmpty()) {
            umount2(home.toLocal8Bit().constData(), MNT_DETACH);
            QDir().rmdir(home);
        }
    }

    // Runs the window's event loop and the peer's core until `condition` holds.
    bool waitFor(const std::function<bool()>& condition) {
        return WindowDriver::waitFor([&] {
            peer.client.OnTimer();
            peer.client.PumpOutgoing();
            return condition();
        });
    }

    // Fills the filesystem up with one file, to the last block it takes.
    void fill() {
        QFile filler(home + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        for (const int block : {1 << 20, 4096, 1}) {
            const QByteArray bytes(block, 'x');
            while (filler.write(bytes) == block && filler.flush()) {
            }
            // What the failed write left in the buffer is not kept.
            filler.close();
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
        }
    }
    void makeRoom() { ASSERT_TRUE(QFile::remove(home + "/filler")); }

    QString database() const { return app->hub().session().folders().path() + "/mireval.sqlite"; }
    // The texts of the peer stored in the window's store.
    QStringList storedTexts() {
        return mireval::test::readRows(database(),
                                       "SELECT MessageText FROM MessageTabel WHERE MessageFrom = 0 "
                                       "ORDER BY MessageText");
    }
    void sendFromPeer(const QString& text) {
        ASSERT_EQ(peer.client.SendChatText(service.jid(kOwnPhone.toStdString()).c_str(),
                                           text.toUtf8().constData()),
                  0);
    }
    // The window logs in with the password, as a user does at the first start, and keeps what
    // the next start logs in with (the password, and the own profile fetched).
    void logInFirst() {
        app->launch();
        ASSERT_TRUE(app->logIn(kOwnPhone, QString::fromStdString(kPassword)));
        ASSERT_TRUE(app->waitForTabBar()) << service.log();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(home + "/UserInfo.plist"); }));
    }
    QString unreadBadge() const {
        return app->hub()
            .tabBarController()
            ->viewControllers()
            .value(0)
            ->tabBarItem()
            ->badgeValue();
    }
    bool online() const {
        return app->hub().session().currNetworkStatus() == Session::Online &&
               app->alert() == nullptr;
    }

    mireval::test::LocalService service;
    TestPeer peer;
    QString home;
    std::unique_ptr<WindowDriver> app;
};

// The store takes no more texts while logged in: the session ends without acknowledging the
// text, and the window says so; once the disk has room, the window logs in by itself and the
// text arrives, once.
TEST_F(FullDisk, AStoreFilledWhileLoggedInLogsInByItselfOnceThereIsRoom) {
    logInFirst();
    if (HasFatalFailure())
        return;
    sendFromPeer("before the disk filled");
    ASSERT_TRUE(waitFor([&] { return storedTexts().size() == 1; }))
        << storedTexts().join('\n').toStdString();

    fill();
    if (HasFatalFailure())
        return;
    for (int n = 0; n < 40; ++n)
        sendFromPeer(QString("while the disk is full %1").arg(n, 2, 10, QChar('0')));
    EXPECT_TRUE(waitFor([&] { return app->alert() != nullptr; }));
    EXPECT_TRUE(app->waitForAlert().startsWith(QStringLiteral("消息记录无法保存 / ")));
    EXPECT_TRUE(app->screenshot("01-store-full"));
    EXPECT_TRUE(app->dismissAlert());
    EXPECT_TRUE(app->waitForOffline());
    EXPECT_EQ(storedTexts().size(), 1);

    makeRoom();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitFor([&] { return online() && storedTexts().size() == 41; }))
        << storedTexts().join('\n').toStdString() << "\nstatus "
        << app->hub().session().currNetworkStatus() << ", alert "
        << (app->alert() ? app->waitForAlert().toStdString() : "none") << "\n"
        << service.log();
    // The conversations' badge counts what the store holds unread, not what the failed saves
    // had counted.
    EXPECT_TRUE(waitFor([&] { return unreadBadge() == "41"; })) << unreadBadge().toStdString();
    EXPECT_TRUE(app->screenshot("02-logged-in-again"));
}

// A start on a full disk cannot open the store: the window says so and logs in by itself once
// the disk has room, without the user's answer.
TEST_F(FullDisk, AStoreThatCannotOpenOnAFullDiskLogsInByItselfOnceThereIsRoom) {
    logInFirst();
    if (HasFatalFailure())
        return;
    app->quit();
    // The store closes with the program, as its process ends.
    DBManager::sharedDBManager().resetDBManager();
    sendFromPeer("while away");

    fill();
    if (HasFatalFailure())
        return;
    app->launch();
    ASSERT_TRUE(waitFor([&] { return app->alert() != nullptr; }));
    EXPECT_TRUE(app->waitForAlert().startsWith(QStringLiteral("消息记录无法读取 / ")));
    EXPECT_TRUE(app->screenshot("01-store-cannot-open"));
    EXPECT_FALSE(online());

    makeRoom();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitFor([&] { return online() && storedTexts() == QStringList{"while away"}; }))
        << storedTexts().join('\n').toStdString() << "\n"
        << service.log();
    EXPECT_TRUE(app->screenshot("02-logged-in-again"));
}

}  // namespace
