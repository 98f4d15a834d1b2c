/*
 * Tests the auth code screen by pushing it over the sign-up screen fixture, typing into its field
 * and pressing the bind button, then checking the calls recorded by the fixture's delegate,
 * alerts, user defaults and screenshots. CodeScreen stores the phone number in user defaults,
 * shows the sign-up screen, and pushes a controller wired to that delegate and number without
 * animation. Each test builds its own fixture.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "Classes/Account/AuthCodeViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationItem.h"
#include "tests/Classes/Account/SignUpScreen.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using mireval::test::SignUpScreen;

// Reads the expected text from the main bundle, so the check follows whatever string table the
// application loads.
QString localized(const char* key) {
    return foundation::Bundle::mainBundle().localizedString(QString::fromLatin1(key));
}

// The sign-up screen with the code screen pushed over it, as the application delegate does
// once an SMS went out.
struct CodeScreen : SignUpScreen {
    CodeScreen() {
        foundation::UserDefaults::standardUserDefaults().setObject("SelfPhoneNumber",
                                                                   QStringLiteral("13912345678"));
        show();
        code = new AuthCodeViewController;
        code->setDelegate(&delegate);
        code->setPhoneNO(QStringLiteral("13912345678"));
        navigation->pushViewController(code, false);
    }
    // QPointer turns null once the controller is deleted, which the back test waits for.
    QPointer<AuthCodeViewController> code;
};

TEST(AuthCodeViewController, ACodeOfFourOrMoreCharactersBindsTheNumber) {
    struct Case {
        QString typed;
        bool binds;
    };
    // Empty and three-character codes must not bind; four and six characters must, each sending
    // "bind <phone> <code>" to the delegate.
    for (const Case& entry :
         {Case{"", false}, Case{"123", false}, Case{"1234", true}, Case{"123456", true}}) {
        // A fresh fixture per case keeps delegate calls and alerts from leaking between cases.
        CodeScreen screen;
        QTest::keyClicks(screen.code->authCodeText()->lineEdit(), entry.typed);

        QTest::mouseClick(screen.code->bindButton(), Qt::LeftButton);

        QStringList expected;
        if (entry.binds) {
            expected.append("bind 13912345678 " + entry.typed);
        }
        EXPECT_EQ(screen.delegate.calls, expected) << entry.typed.toStdString();
        // An alert is expected exactly when no bind happened.
        EXPECT_EQ(screen.alert() != nullptr, !entry.binds) << entry.typed.toStdString();
        if (entry.typed == "123") {
            EXPECT_EQ(screen.alert()->message(), localized("AlertMsg_AuthError"));
            EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "signup_alert_auth_error",
                                                       {screen.alert()}));
        }
    }
}

TEST(AuthCodeViewController, TheScreenMarksItselfAndTakesTheKeyboard) {
    CodeScreen screen;
    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().stringForKey("CurrentView"),
              "GetAuthCodeView");
    EXPECT_TRUE(screen.code->isShowAuthCodeView());
    EXPECT_EQ(screen.code->authCodeText()->tag(), AuthCodeViewController::AuthCodeFieldTag);
    EXPECT_EQ(screen.code->authCodeText()->objectName(), "authCodeText");
    EXPECT_EQ(screen.code->navigationItem()->rightBarButtonItem()->customView(),
              screen.code->bindButton());
    // The field may take the keyboard after the push returns, so this polls for up to 5000 ms.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return screen.code->authCodeText()->isFirstResponder(); }, 5000));
    EXPECT_TRUE(
        mireval::test::screenshotShows(&screen.window, "signup_auth_code",
                                       {screen.code->authCodeText(), screen.code->bindButton()}));

    QTest::keyClicks(screen.code->authCodeText()->lineEdit(), "5678");
    // Triggering the right bar item should reach the same bind path as clicking the button that is
    // its custom view.
    screen.code->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_EQ(screen.delegate.calls, QStringList{"bind 13912345678 5678"});
}

// Going back gives the delegate back, and the phone screen picks its countdown up from the
// time of the latest request.
TEST(AuthCodeViewController, BackGivesTheDelegateBackAndThePhoneScreenResumesItsCountdown) {
    CodeScreen screen;
    // The countdown text checked at the end depends on this request time and the clock advance
    // below.
    screen.setLatestRequest(1, 0);
    screen.advanceClock(60);

    screen.code->navigationItem()->leftBarButtonItem()->trigger();

    // ASSERT, because the next lines dereference the controller; it still exists right after going
    // back.
    ASSERT_FALSE(screen.code.isNull());
    EXPECT_EQ(screen.code->delegate(), nullptr);
    EXPECT_FALSE(screen.code->isShowAuthCodeView());
    // Deletion comes later, so the test waits for the pointer to clear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.code.isNull(); }, 5000));
    EXPECT_EQ(screen.navigation->topViewController(), screen.screen);
    EXPECT_EQ(screen.screen->countdownLable()->text(), "120");
    EXPECT_FALSE(screen.screen->countdownLable()->isHidden());
}

}  // namespace
