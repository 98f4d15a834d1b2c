// A stranger on this machine guesses the window user's password: the window that logged in
// before still logs in, and one that never did is told to wait and logs in by itself later,
// never that its right password is wrong.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/App/Session.h"
#include "Classes/Support/KeychainUtils.h"
#include "core/CXmppClient.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::WindowDriver;

const QString kPhone = QStringLiteral("13912345678");
const QString kPassword = QStringLiteral("secret-one");
const QString kWaitText = QStringLiteral("通知 / 登录失败，尝试次数过多，稍后将自动重新登录。");

class StrangersGuesses : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kPhone.toStdString(), kPassword.toStdString()));
    }

    // A stranger at this machine's address, without a key of the account, tries wrong passwords
    // until the service locks him out.
    void strangerGuesses() {
        RecordingConnectionHandler events;
        CXmppClient stranger;
        stranger.SetConnectionHandler(&events);
        stranger.SetTrustedCertificate(service.certificatePath());
        const std::string jid = service.jid(kPhone.toStdString());
        for (int n = 0; n < 10; ++n) {
            events.events.clear();
            ASSERT_EQ(stranger.Login(jid.c_str(), ("guess-" + std::to_string(n)).c_str(), 2, "d",
                                     "2.3", 0),
                      0);
            ASSERT_TRUE(events.PumpUntil(stranger, "error 16")) << events.Describe();
        }
        events.events.clear();
        ASSERT_EQ(stranger.Login(jid.c_str(), kPassword.toUtf8().constData(), 2, "d", "2.3", 0), 0);
        ASSERT_TRUE(events.PumpUntil(stranger, "error 28")) << events.Describe();
    }

    static QString keptDeviceKey() {
        std::optional<int> error;
        return KeychainUtils::getPasswordForUsername(kPhone, "MirevalDeviceKey", error);
    }

    bool online() {
        return app.hub().tabBarController() != nullptr &&
               app.hub().session().currNetworkStatus() == Session::Online;
    }

    std::string state() {
        return "network status " + std::to_string(app.hub().session().currNetworkStatus()) +
               ", alert \"" + app.waitForAlert().toStdString() + "\"\n" + service.log();
    }

    // Lock-outs that end soon, and no back-off before them.
    LocalService service{{{"limits.BACKOFF_FIRST", "0.0"}, {"limits.LOCKOUT_SECONDS", "8.0"}}};
    WindowDriver app{service};
};

TEST_F(StrangersGuesses, TheWindowThatLoggedInBeforeLogsInAgainWhileTheStrangerIsLockedOut) {
    app.launch();
    ASSERT_TRUE(app.logIn(kPhone, kPassword)) << "no login screen";
    ASSERT_TRUE(app.waitForTabBar()) << state();
    EXPECT_GE(keptDeviceKey().size(), 24);

    strangerGuesses();
    // The session is lost and comes back by itself with the kept password and key.
    ASSERT_TRUE(service.restart()) << service.log();
    ASSERT_TRUE(WindowDriver::waitFor([&] { return !online(); }));
    ASSERT_TRUE(WindowDriver::waitFor([&] { return online(); })) << state();
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_TRUE(app.screenshot("strangers-guesses-kept-login-back-online"));
}

// A window that never logged in here holds no key: it is told to wait, never that the password
// is wrong, and logs in by itself with the typed password once the stranger's lock-out ends.
TEST_F(StrangersGuesses, AWindowWithoutAKeyIsToldToWaitAndLogsInByItselfLater) {
    app.launch();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    strangerGuesses();
    ASSERT_TRUE(app.logIn(kPhone, kPassword)) << "no login screen";
    EXPECT_EQ(app.waitForAlert(), kWaitText) << service.log();
    EXPECT_TRUE(app.screenshot("strangers-guesses-told-to-wait"));
    ASSERT_TRUE(app.dismissAlert());
    ASSERT_TRUE(WindowDriver::waitFor([&] { return online(); })) << state();
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_GE(keptDeviceKey().size(), 24);
    EXPECT_TRUE(app.screenshot("strangers-guesses-logged-in-later"));
}

}  // namespace
