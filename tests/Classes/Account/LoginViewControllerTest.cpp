/*
 * Tests the sign-up screen through SignUpScreen, which holds the window, the screen and a delegate
 * that records each request as "auth <phone> <code> <YES|NO>". The cases cover what pressing
 * "Next" leads to, given the stored request count, the time of the latest request and any stored
 * codes. Other cases cover enabling "Next", the agreement box, dismissing the keyboard, the
 * countdown, the upgrade hint and a mandatory update. Each test builds a fresh SignUpScreen and
 * stores its state before show(), because the screen reads that state when it appears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <optional>

#include "Classes/Account/ServicesAgreementController.h"
#include "Classes/Account/loginViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/Label.h"
#include "tests/Classes/Account/SignUpScreen.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using mireval::test::SignUpScreen;

// An eleven-digit number. The enabling test shows that "Next" needs all eleven digits.
const QString kPhone = QStringLiteral("13912345678");

// Looks keys up through the main bundle, so the expected alert texts follow the same localisation
// the screen uses.
QString localized(const char* key) {
    return foundation::Bundle::mainBundle().localizedString(QString::fromLatin1(key));
}

// What pressing "Next" leads to: a call on the delegate, or an alert with its tag.
struct RequestCase {
    const char* name;
    std::optional<int> count;  // GetAuthCodeTime; none: never asked before
    qint64 secondsAgo;         // since CountDownTime
    QString storedCode;        // kept for the number from an earlier login
    QString expected;          // "auth <phone> <code> <YES|NO>" or "alert <tag>"
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const RequestCase& rule, std::ostream* out) {
    *out << rule.name;
}

class RequestRules : public testing::TestWithParam<RequestCase> {};

// Stores the case's latest request and code, then presses "Next". The outcome is either the
// alert's tag or the first recorded delegate call, and at most one call may have been made.
TEST_P(RequestRules, NextAsksForAnSmsReusesACodeOrOpensTheCodeScreen) {
    const RequestCase& rule = GetParam();
    SignUpScreen signUp;
    if (rule.count) {
        signUp.setLatestRequest(*rule.count, rule.secondsAgo);
    }
    if (!rule.storedCode.isEmpty()) {
        SignUpScreen::storeAuthCode(kPhone, rule.storedCode);
    }
    // A code for a different number is stored in every case. No expected outcome contains "9999",
    // so codes are kept per number.
    SignUpScreen::storeAuthCode(QStringLiteral("13800000000"), QStringLiteral("9999"));
    signUp.show();
    signUp.typePhoneNumber(kPhone);

    signUp.pressNext();

    uikit::AlertView* alert = signUp.alert();
    // value(0) gives an empty string when nothing was called, so a screen that does nothing fails
    // the comparison.
    QString outcome = alert != nullptr ? QStringLiteral("alert %1").arg(alert->tag())
                                       : signUp.delegate.calls.value(0);
    EXPECT_EQ(outcome, rule.expected);
    EXPECT_LE(signUp.delegate.calls.size(), 1);
}

// The table reads as follows. With no count or a count of 0, a new SMS is sent (YES). With count
// 1, 179 seconds still reuses the earlier request (NO), while 180 seconds brings alert 13. A count
// of 5 brings the alert, and a count of 6 reuses until 86399 seconds but alerts at 86400. A stored
// code of four or six characters is sent along with NO even after the pause, while a
// three-character code brings the alert. The double space marks an empty code.
INSTANTIATE_TEST_SUITE_P(
    LoginViewController, RequestRules,
    testing::Values(
        RequestCase{"FirstEver", std::nullopt, 0, {}, "auth 13912345678  YES"},
        RequestCase{"CountZero", 0, 30, {}, "auth 13912345678  YES"},
        RequestCase{"WithinThePause", 1, 179, {}, "auth 13912345678  NO"},
        RequestCase{"PauseOver", 1, 180, {}, "alert 13"},
        RequestCase{"FifthRequestMade", 5, 3600, {}, "alert 13"},
        RequestCase{"SixthRequestMade", 6, 3600, {}, "auth 13912345678  NO"},
        RequestCase{"SixMadeOneSecondShortOfADay", 6, 86399, {}, "auth 13912345678  NO"},
        RequestCase{"SixMadeADayAgo", 6, 86400, {}, "alert 13"},
        RequestCase{"StoredCodeWithinThePause", 2, 30, "4321", "auth 13912345678 4321 NO"},
        RequestCase{"StoredCodeAfterThePause", 2, 600, "4321", "auth 13912345678 4321 NO"},
        RequestCase{"StoredCodeTooShort", 2, 600, "432", "alert 13"},
        RequestCase{"StoredCodeAtTheLimit", 6, 600, "654321", "auth 13912345678 654321 NO"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// At 86400 seconds after the sixth request, pressing "Next" sets GetAuthCodeTime back to 0.
TEST(LoginViewController, ADayAfterTheLatestRequestTheCountStartsAgain) {
    SignUpScreen signUp;
    signUp.setLatestRequest(6, 86400);
    signUp.show();
    signUp.typePhoneNumber(kPhone);

    signUp.pressNext();

    EXPECT_EQ(foundation::UserDefaults::standardUserDefaults().integerForKey("GetAuthCodeTime"), 0);
}

// Count 1 at 600 seconds brings the "get the code again" alert. Button 1 asks for a new SMS (YES)
// and button 0 opens the code screen (NO); either button closes the alert and makes exactly one
// call.
TEST(LoginViewController, TheQuestionsDoneAsksForAnSmsAndCancelOpensTheCodeScreen) {
    for (auto [button, expected] :
         {std::pair{1, "auth 13912345678  YES"}, std::pair{0, "auth 13912345678  NO"}}) {
        SignUpScreen signUp;
        signUp.setLatestRequest(1, 600);
        signUp.show();
        signUp.typePhoneNumber(kPhone);
        signUp.pressNext();
        ASSERT_NE(signUp.alert(), nullptr);
        EXPECT_EQ(signUp.alert()->title(), localized("GetAuthCodeAgain"));
        EXPECT_EQ(signUp.alert()->message(), localized("FireWallAlert"));
        // The screenshot is taken only once, on the first pass.
        if (button == 1) {
            EXPECT_TRUE(mireval::test::screenshotShows(
                &signUp.window, "signup_alert_get_code_again", {signUp.alert()}));
        }

        signUp.pressAlertButton(button);

        EXPECT_EQ(signUp.delegate.calls, QStringList{expected}) << "button " << button;
        EXPECT_EQ(signUp.alert(), nullptr);
    }
}

// This eleven-digit number is refused. An error alert appears and the delegate gets no call.
TEST(LoginViewController, AWrongNumberIsToldAndNothingIsAsked) {
    SignUpScreen signUp;
    signUp.show();
    signUp.typePhoneNumber(QStringLiteral("12012345678"));

    signUp.pressNext();

    ASSERT_NE(signUp.alert(), nullptr);
    EXPECT_EQ(signUp.alert()->title(), localized("AlertTitle"));
    EXPECT_EQ(signUp.alert()->message(), localized("AlertMsg_ErrorPhoneNumber"));
    EXPECT_TRUE(signUp.delegate.calls.isEmpty());
    EXPECT_TRUE(mireval::test::screenshotShows(&signUp.window, "signup_alert_wrong_number",
                                               {signUp.alert()}));
}

// Each step acts on the phone field or the agreement box; "Next" follows both.
TEST(LoginViewController, NextIsEnabledForAWholeNumberWithTheAgreementTicked) {
    SignUpScreen signUp;
    signUp.show();
    QLineEdit* field = signUp.screen->userPhoneNumber()->lineEdit();
    // The agreement starts out checked, so at first only the number decides whether "Next" is
    // enabled.
    EXPECT_TRUE(signUp.screen->isChecked());
    EXPECT_FALSE(signUp.nextEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled;
    };
    // Traced in order: ten digits give off, the eleventh gives on, and unticking gives off.
    // Editing and retyping while unticked stays off, and ticking again with eleven digits gives
    // on. A Backspace back to ten digits gives off, the typed "a" is dropped, and clearing gives
    // off. Pasting the whole number gives on.
    const Step steps[] = {
        {"ten digits", [&] { QTest::keyClicks(field, "1391234567"); }, false},
        {"eleventh digit", [&] { QTest::keyClicks(field, "8"); }, true},
        {"untick", [&] { signUp.screen->chooseBox(); }, false},
        {"edit while unticked", [&] { QTest::keyClick(field, Qt::Key_Backspace); }, false},
        {"retype while unticked", [&] { QTest::keyClicks(field, "8"); }, false},
        {"tick", [&] { signUp.screen->chooseBox(); }, true},
        {"back to ten digits", [&] { QTest::keyClick(field, Qt::Key_Backspace); }, false},
        {"letters are not taken", [&] { QTest::keyClicks(field, "a"); }, false},
        {"cleared",
         [&] {
             field->selectAll();
             QTest::keyClick(field, Qt::Key_Delete);
         },
         false},
        {"whole number pasted",
         [&] {
             QApplication::clipboard()->setText(kPhone);
             QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
         },
         true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(signUp.nextEnabled(), step.enabled)
            << step.what << ": " << field->text().toStdString();
    }
    // The paste lands in an empty field, so the text ends as exactly kPhone.
    EXPECT_EQ(field->text(), kPhone);
}

TEST(LoginViewController, TheAgreementBoxShowsItsStateAndOpensTheAgreement) {
    SignUpScreen signUp;
    signUp.show();
    auto* box = signUp.window.findChild<uikit::Button*>("agreementChooseButton");
    ASSERT_NE(box, nullptr);
    // The box's selected state is the opposite of isChecked: it starts unselected while the
    // agreement is checked, and one click selects it and unchecks the agreement.
    EXPECT_FALSE(box->isSelected());

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isSelected());
    EXPECT_FALSE(signUp.screen->isChecked());

    QTest::mouseClick(signUp.window.findChild<uikit::Button*>("agreementDetailButton"),
                      Qt::LeftButton);
    // The detail button presents a ServicesAgreementController modally, and its web view must show
    // the agreement text.
    auto* agreement =
        qobject_cast<ServicesAgreementController*>(signUp.screen->modalViewController());
    ASSERT_NE(agreement, nullptr);
    EXPECT_TRUE(agreement->webView()->plainText().contains(QStringLiteral("服务协议")));
}

TEST(LoginViewController, ATouchBesideTheFieldTakesTheKeyboardAway) {
    SignUpScreen signUp;
    signUp.show();
    uikit::TextField* field = signUp.screen->userPhoneNumber();
    uikit::View* dismiss =
        signUp.screen->view()->viewWithTag(loginViewController::KeyboardDismissTag);
    // The field may take focus after show() returns, so the test waits up to 5 s. While it has
    // focus, the dismiss view is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isFirstResponder(); }, 5000));
    EXPECT_FALSE(dismiss->isHidden());

    // What a touch there lands on.
    QPoint beside(160, 420);
    // Finds the widget at that point and clicks it in its own coordinates, so the click lands
    // where a real touch would.
    QWidget* touched = signUp.window.childAt(beside);
    ASSERT_NE(touched, nullptr);
    QTest::mouseClick(touched, Qt::LeftButton, {}, touched->mapFrom(&signUp.window, beside));

    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(dismiss->isHidden());
}

// The countdown is worked out from CountDownTime when the screen appears and then follows the
// one-second timer until it reaches 0.
TEST(LoginViewController, TheCountdownResumesFromTheLatestRequestAndHidesAtZero) {
    SignUpScreen signUp;
    // One request 60 seconds ago makes the countdown start at 120, the 180-second pause less the
    // 60 seconds already passed.
    signUp.setLatestRequest(1, 60);
    signUp.show();
    uikit::Label* countdown = signUp.screen->countdownLable();
    uikit::View* caption =
        signUp.screen->view()->viewWithTag(loginViewController::CountdownCaptionTag);

    EXPECT_EQ(countdown->text(), "120");
    EXPECT_FALSE(countdown->isHidden());
    EXPECT_FALSE(caption->isHidden());
    EXPECT_TRUE(signUp.screen->isCountingDown());
    // The timer itself ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return countdown->text().toInt() < 120; }, 5000));

    // Calls updateLable directly until timeCount reaches 0, instead of waiting two minutes for the
    // timer.
    while (signUp.screen->timeCount() > 0) {
        signUp.screen->updateLable();
    }
    // At 0 the label is still visible and only hides afterwards, hence the wait.
    EXPECT_EQ(countdown->text(), "0");
    EXPECT_FALSE(countdown->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return countdown->isHidden(); }, 5000));
    EXPECT_TRUE(caption->isHidden());
    EXPECT_FALSE(signUp.screen->isCountingDown());
}

TEST(LoginViewController, NoCountdownWithoutARecentRequest) {
    // No stored request, or one 181 seconds ago (past the 180-second pause), shows no countdown.
    for (std::optional<qint64> secondsAgo : {std::optional<qint64>{}, std::optional<qint64>{181}}) {
        SignUpScreen signUp;
        if (secondsAgo) {
            signUp.setLatestRequest(1, *secondsAgo);
        }
        signUp.show();
        EXPECT_TRUE(signUp.screen->countdownLable()->isHidden());
        EXPECT_FALSE(signUp.screen->isCountingDown());
    }
}

// What the stored version hint shows for the installed version, compared as numbers.
TEST(LoginViewController, TheUpgradeHintShowsForANumericallyNewerVersion) {
    struct Case {
        QString installed;
        QString newest;
        bool mandatory;
        QString title;  // empty: no hint
    };
    // Versions are compared part by part as numbers. 2.10 is newer than 2.9 and 10.0 newer than
    // 2.9, while 2.8.5 is not. An empty installed version shows no hint. Being mandatory changes
    // only the title's wording.
    const Case cases[] = {
        {"2.9", "2.10", false, QStringLiteral("有新版本2.10，点击更新")},
        {"2.9", "2.10", true, QStringLiteral("有新版本2.10(由于兼容问题，需要更新)")},
        {"2.9", "2.9", true, {}},
        {"2.9", "2.8.5", true, {}},
        {"2.9", "10.0", false, QStringLiteral("有新版本10.0，点击更新")},
        {"", "3.0", true, {}},
    };
    for (const Case& hint : cases) {
        SignUpScreen signUp;
        QCoreApplication::setApplicationVersion(hint.installed);
        SignUpScreen::storeNewVersion(hint.newest, hint.mandatory);
        signUp.show();
        uikit::Button* button = signUp.screen->updateBtn();
        EXPECT_EQ((button != nullptr ? button->currentTitle() : QString()).toStdString(),
                  hint.title.toStdString())
            << hint.installed.toStdString() << " " << hint.newest.toStdString();
        // mustUpdate is true only when a hint is shown and the update is mandatory.
        EXPECT_EQ(signUp.screen->mustUpdate(), !hint.title.isEmpty() && hint.mandatory);
        if (button != nullptr) {
            EXPECT_EQ(button->objectName(), "updateBtn");
            EXPECT_EQ(button->frame(), QRectF(34, 300, 240, 40));
        }
    }
}

// With a mandatory newer version, "Next" shows the must-update alert instead of making a request.
// Its button 0 opens the update page, and the update button opens it again, for two URLs in total.
TEST(LoginViewController, AMandatoryUpdateBlocksEveryRequestAndLeadsToTheUpdatePage) {
    uikit::ApplicationDelegate appDelegate;
    uikit::Application application(&appDelegate);
    mireval::test::OpenedUrls opened("http");
    // The update page comes from this environment variable. The scope guard removes it, so later
    // tests start without it.
    qputenv("MIREVAL_UPDATE_URL", "http://127.0.0.1:5280/update");
    auto unset = qScopeGuard([] { qunsetenv("MIREVAL_UPDATE_URL"); });
    SignUpScreen signUp;
    SignUpScreen::storeNewVersion(QStringLiteral("3.0"), true);
    signUp.show();
    signUp.typePhoneNumber(kPhone);

    signUp.pressNext();

    ASSERT_NE(signUp.alert(), nullptr);
    EXPECT_EQ(signUp.alert()->tag(), loginViewController::MustUpdateAlertTag);
    EXPECT_EQ(signUp.alert()->message(),
              QStringLiteral("由于兼容的问题，需要更新到最新版本才能成功登录"));
    EXPECT_TRUE(mireval::test::screenshotShows(&signUp.window, "signup_alert_must_update",
                                               {signUp.alert()}));
    signUp.pressAlertButton(0);
    EXPECT_TRUE(signUp.delegate.calls.isEmpty());
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl("http://127.0.0.1:5280/update")});

    QTest::mouseClick(signUp.screen->updateBtn(), Qt::LeftButton);
    EXPECT_EQ(opened.urls.size(), 2);
}

TEST(LoginViewController, WithoutASettingOrAServerThereIsNoUpdatePageToOpen) {
    // With no environment variable and only a stub host, updatePageUrl is empty.
    qunsetenv("MIREVAL_UPDATE_URL");
    mireval::test::StubAccountHost host;
    loginViewController screen(host);
    EXPECT_TRUE(screen.updatePageUrl().isEmpty());
}

TEST(LoginViewController, Screenshots) {
    {
        SignUpScreen signUp;
        signUp.show();
        EXPECT_TRUE(mireval::test::screenshotShows(&signUp.window, "signup_phone_empty",
                                                   {signUp.screen->userPhoneNumber()}));
        signUp.typePhoneNumber(kPhone);
        EXPECT_TRUE(mireval::test::screenshotShows(&signUp.window, "signup_phone_number",
                                                   {signUp.screen->userPhoneNumber()}));
    }
    {
        SignUpScreen signUp;
        signUp.setLatestRequest(1, 60);
        SignUpScreen::storeNewVersion(QStringLiteral("2.10"), false);
        signUp.show();
        signUp.typePhoneNumber(kPhone);
        EXPECT_TRUE(mireval::test::screenshotShows(
            &signUp.window, "signup_phone_countdown_upgrade",
            {signUp.screen->userPhoneNumber(), signUp.screen->updateBtn()}));
    }
}

}  // namespace
