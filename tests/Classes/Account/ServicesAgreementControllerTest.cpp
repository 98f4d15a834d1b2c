/*
 * Opens the service agreement from the sign-up screen and checks that its bar shows the localized
 * title and that its web view holds the agreement text and matches the screenshot. It then presses
 * the bar's right button and expects the controller to be destroyed and the sign-up screen's modal
 * slot to be empty.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Classes/Account/ServicesAgreementController.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationItem.h"
#include "tests/Classes/Account/SignUpScreen.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using mireval::test::SignUpScreen;

TEST(ServicesAgreementController, ShowsTheAgreementUntilDone) {
    SignUpScreen signUp;
    signUp.show();
    signUp.screen->checkServiceAgreement();
    QPointer<ServicesAgreementController> agreement =
        qobject_cast<ServicesAgreementController*>(signUp.screen->modalViewController());
    ASSERT_NE(agreement, nullptr);
    EXPECT_EQ(agreement->navigationBar()->shownTitle(),
              foundation::Bundle::mainBundle().localizedString("ServiceAgreement"));
    EXPECT_TRUE(agreement->webView()->plainText().contains(QStringLiteral("服务协议")));
    EXPECT_TRUE(
        mireval::test::screenshotShows(&signUp.window, "signup_agreement", {agreement->webView()}));

    agreement->navigationBar()->topItem()->rightBarButtonItem()->trigger();

    // The QPointer turns null when the controller is deleted, so this waits up to 5 s for a
    // deferred deletion after dismissal.
    EXPECT_TRUE(QTest::qWaitFor([&] { return agreement.isNull(); }, 5000));
    EXPECT_EQ(signUp.screen->modalViewController(), nullptr);
}

}  // namespace
