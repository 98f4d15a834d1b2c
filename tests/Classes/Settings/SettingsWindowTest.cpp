// The settings, the More tab and the guide in the whole program's window against the local
// service: a first start's guide, settings that outlive the program, a password changed through
// the settings, logout, history cleaning and the voice quality of the next clip.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "Classes/Account/ResetPasswordViewController.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Settings/AboutViewController.h"
#include "Classes/Settings/EmbeddedAppViewController.h"
#include "Classes/Settings/MessageAlertViewController.h"
#include "Classes/Settings/SettingViewController.h"
#include "Classes/Account/SplashScorllView.h"
#include "Classes/Account/SplashViewController.h"
#include "Classes/Settings/VoiceQualityViewController.h"
#include "Classes/Settings/WebViewController.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/WebView.h"
#include "platform/uikit/Window.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TabBarController.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowAndPeerTest.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using foundation::localized;
using mireval::test::WindowDriver;

constexpr int kMoreTab = 4;

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

QString keptPassword(const QString& phone) {
    std::optional<int> error;
    return KeychainUtils::getPasswordForUsername(phone, QStringLiteral("Mireval"), error);
}

// Goes back to the root of the tab on screen, then shows tab `index`, as a user does (the tab
// bar hides under a pushed screen).
bool showTab(WindowDriver& app, int index) {
    uikit::TabBarController* tabs = app.hub().tabBarController();
    if (tabs == nullptr)
        return false;
    auto* navigation = qobject_cast<uikit::NavigationController*>(tabs->selectedViewController());
    while (navigation != nullptr && navigation->viewControllers().size() > 1) {
        const qsizetype depth = navigation->viewControllers().size();
        if (!app.tapBackButton() ||
            !WindowDriver::waitFor([&] { return navigation->viewControllers().size() < depth; }))
            return false;
    }
    tabs->setSelectedIndex(index);
    return true;
}

// The More tab's navigation.
uikit::NavigationController* moreNavigation(const WindowDriver& app) {
    return qobject_cast<uikit::NavigationController*>(
        app.hub().tabBarController()->viewControllers().value(kMoreTab));
}

// From the More tab through its settings button to the settings screen.
SettingViewController* openSettings(WindowDriver& app) {
    if (!showTab(app, kMoreTab))
        return nullptr;
    auto* more = qobject_cast<uikit::NavigationController*>(
        app.hub().tabBarController()->selectedViewController());
    if (more == nullptr || !app.waitForWidget("settingButton") || !app.tap("settingButton") ||
        !app.waitForWidget("logoutButton"))
        return nullptr;
    return qobject_cast<SettingViewController*>(more->topViewController());
}

// What the stock page's view shows ("" when it is not on screen).
QString shownStockPage(const WindowDriver& app) {
    auto* page = app.visible<uikit::WebView>("stockWebView");
    return page != nullptr ? page->plainText() : QString();
}

bool stockPageShows(const WindowDriver& app, const QString& text) {
    return shownStockPage(app).contains(text);
}

// A line of the service's stock page.
const QString kServicePageMark = QStringLiteral("本页由服务");

// Taps the button titled `title` of the action sheet on screen.
bool tapSheetButton(WindowDriver& app, const QString& title) {
    if (!WindowDriver::waitFor([&] { return app.visibleText(title) != nullptr; }))
        return false;
    return app.tapText(title);
}

TEST(SettingsWindow, AFirstStartShowsTheGuideThenTheLoginScreenAndNotAgain) {
    mireval::test::LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    WindowDriver app{service};
    app.launch(false);
    SplashViewController* guide = app.hub().wayIn().splashView();
    ASSERT_NE(guide, nullptr);
    SplashScorllView* pages = guide->pageView();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->numberOfPages(), 3);
    EXPECT_EQ(app.hub().wayIn().userLoginViewController(), nullptr)
        << "no login before the guide ends";
    ASSERT_TRUE(app.waitForText(localized("GuideChatTitle")));
    EXPECT_TRUE(app.screenshot("settings-guide-1", {"guidePages"}));
    EXPECT_FALSE(defaults().boolForKey("AlreadyUse"));

    ASSERT_TRUE(app.swipeGuide());
    EXPECT_EQ(pages->contentOffset(), QPointF(320, 0));
    ASSERT_TRUE(app.waitForText(localized("GuideCallTitle")));
    ASSERT_TRUE(app.swipeGuide());
    ASSERT_TRUE(app.waitForText(localized("GuideFriendsTitle")));
    EXPECT_TRUE(app.screenshot("settings-guide-3", {"guideFinishButton"}));
    // Past the last page the guide stays where it is, however quick the swipe.
    for (const bool flick : {false, true}) {
        app.swipeGuide(flick);
        EXPECT_EQ(pages->contentOffset(), QPointF(640, 0)) << (flick ? "flicked" : "dragged");
    }
    EXPECT_TRUE(app.screenshot("settings-guide-3-after-flick", {"guideFinishButton"}));

    ASSERT_TRUE(app.tap("guideFinishButton"));
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    EXPECT_EQ(app.hub().wayIn().splashView(), nullptr);
    EXPECT_TRUE(defaults().boolForKey("AlreadyUse"));
    EXPECT_TRUE(app.screenshot("settings-guide-then-login"));

    // The next start goes straight to the login screen.
    app.quit();
    WindowDriver again(service.address(), service.logPath(), service.certificatePath(), app.home());
    again.launch(false);
    EXPECT_EQ(again.hub().wayIn().splashView(), nullptr);
    EXPECT_TRUE(again.waitForWidget("usernameField"));
}

TEST(SettingsWindow, WithExitValueOnTheProgramEndsWhenItsWindowIsMinimised) {
    mireval::test::LocalService service;
    for (const bool exitValue : {false, true}) {
        SCOPED_TRACE(exitValue ? "ExitValue on" : "ExitValue off");
        WindowDriver app{service};
        app.launch();
        ASSERT_TRUE(app.waitForWidget("usernameField"));
        defaults().setObject("ExitValue", exitValue);
        // The program's event loop ends with status 0 when the window goes; otherwise the loop
        // runs on to the end the test posted after the minimising. (An ended program ends every
        // later loop of the process at once: the ending case comes last.)
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            app.window()->showMinimized();
            QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
        });
        EXPECT_EQ(loop.exec(), exitValue ? 0 : 7);
    }
}

class SettingsWithService : public mireval::test::WindowAndPeerTest {};

TEST_F(SettingsWithService, TheMoreTabLeadsToTheProfileTheStockPageAndTheAboutPage) {
    const QString phone = QStringLiteral("13800138351");
    logInBoth(phone, QStringLiteral("13800138352"), QStringLiteral("secret-more"));
    if (HasFatalFailure())
        return;
    // Before a profile was stored: the default picture and texts.
    QFile::remove(app.home() + "/UserInfo.plist");
    ASSERT_TRUE(showTab(app, kMoreTab));
    ASSERT_TRUE(app.waitForWidget("moreNickName"));
    EXPECT_EQ(app.visible<uikit::Label>("moreNickName")->text(), "No Name");
    EXPECT_EQ(app.visible<uikit::Label>("moreSignature")->text(), "什么也没留下");
    EXPECT_EQ(app.visible<uikit::ImageView>("moreAvatar")->image().qImage(),
              uikit::Image::named("avatar_male.png").qImage());
    EXPECT_EQ(moreNavigation(app)->navigationBar()->barStyle(),
              uikit::NavigationBar::BarStyle::Black);
    EXPECT_TRUE(
        app.screenshot("settings-more-tab", {"moreNickName", "moreSignature", "embeddedApp3"}));

    // The stock page: the service's page for the number, over TLS verified with the service's
    // certificate; its signature depends on the number only.
    ASSERT_TRUE(app.tap("embeddedApp3"));
    ASSERT_TRUE(WindowDriver::waitFor([&] { return stockPageShows(app, kServicePageMark); }))
        << shownStockPage(app).toStdString();
    EXPECT_TRUE(shownStockPage(app).contains(phone));
    EXPECT_EQ(moreNavigation(app)->navigationBar()->barStyle(),
              uikit::NavigationBar::BarStyle::Black);
    EXPECT_TRUE(app.screenshot("settings-stock-page", {"stockWebView"}));
    const QString key = QString::fromLatin1(WebViewController::DefaultStockPageKey);
    EXPECT_EQ(key, "Vb58Q#nLpzTWkrej:h4X/7MDuQs%\\:R.");
    EXPECT_EQ(WebViewController::signature(phone, key), HandPhoneNumber::stringMD5(phone + key));
    EXPECT_NE(WebViewController::signature(phone, key),
              WebViewController::signature("13800138352", key));

    // The profile band opens the own profile, as the settings open it.
    ASSERT_TRUE(showTab(app, kMoreTab));
    ASSERT_TRUE(app.tap("moreProfileBand"));
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        auto* more = qobject_cast<uikit::NavigationController*>(
            app.hub().tabBarController()->selectedViewController());
        auto* profile = qobject_cast<UserInfoViewController*>(more->topViewController());
        return profile != nullptr;
    }));

    // Without a newer version the About page offers no upgrade.
    SettingViewController* settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(app.tap("About"));
    ASSERT_TRUE(app.waitForWidget("versionLab"));
    EXPECT_EQ(app.visibleWidget("updateButton"), nullptr);
    EXPECT_TRUE(app.screenshot("settings-about", {"versionLab"}));

    // A newer version was announced (the tab's "New"), but its version is not stored: the
    // button says "Upgrade" and opens the update page.
    QFile::remove(app.home() + "/DNSInfo");
    ASSERT_TRUE(showTab(app, kMoreTab));
    app.hub().tabBarController()->viewControllers().value(kMoreTab)->tabBarItem()->setBadgeValue(
        "New");
    ASSERT_NE(openSettings(app), nullptr);
    EXPECT_TRUE(app.waitForWidget("newVersionBadge"));
    EXPECT_TRUE(app.screenshot("settings-new-version-badge", {"newVersionBadge"}));
    ASSERT_TRUE(app.tap("About"));
    ASSERT_TRUE(app.waitForWidget("updateButton"));
    EXPECT_EQ(app.visible<uikit::Button>("updateButton")->currentTitle(), localized("Upgrade"));
    EXPECT_TRUE(app.screenshot("settings-about-upgrade", {"updateButton"}));
    QTextBrowser opened;  // takes the URL the desktop is handed
    QDesktopServices::setUrlHandler("http", &opened, "setSource");
    EXPECT_TRUE(app.tap("updateButton"));
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_EQ(opened.source(), app.hub().updatePageUrl());
    EXPECT_EQ(opened.source().path(), "/update");
}

TEST_F(SettingsWithService, TheMoreTabsBandShowsTheProfileSavedFromIt) {
    logInBoth(QStringLiteral("13800138355"), QStringLiteral("13800138356"),
              QStringLiteral("secret-band"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(showTab(app, kMoreTab));
    ASSERT_TRUE(app.waitForWidget("moreProfileBand"));
    const QImage defaultAvatar = uikit::Image::named("avatar_male.png").qImage();

    // The band opens the profile; "编辑", a nickname, a signature and a green photo, "保存".
    ASSERT_TRUE(app.tap("moreProfileBand"));
    UserInfoViewController* profile = nullptr;
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        profile = qobject_cast<UserInfoViewController*>(moreNavigation(app)->topViewController());
        return profile != nullptr;
    }));
    ASSERT_TRUE(app.tapRightBarButton());
    profile->SaveData(QStringLiteral("股民阿强"), 1);
    profile->saveSignature(QStringLiteral("只看不炒"));
    CustemSectionAndRowTableView sexList;
    profile->selectRowAtIndexPath(sexList, {0, 0});
    QImage green(120, 90, QImage::Format_RGB32);
    green.fill(Qt::green);
    profile->addPickedImage(green);
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        return std::any_of(profile->userPhotos()->begin(), profile->userPhotos()->end(),
                           [](const auto& photo) { return !photo->isAddObjectBtn; });
    }));
    ASSERT_TRUE(app.tapRightBarButton());
    const QString stored = foundation::DocumentsFolder::pathFor("UserInfo.plist");
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        const QVariantMap user =
            foundation::PropertyList::readFile(stored).value_or(QVariant()).toMap();
        return user.value("NickName") == "股民阿强" && !user.value("IconPath").isNull();
    })) << service.log();

    // Back on the tab, the band shows what was saved, the photo as the avatar.
    ASSERT_TRUE(showTab(app, kMoreTab));
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        auto* nickname = app.visible<uikit::Label>("moreNickName");
        return nickname != nullptr && nickname->text() == "股民阿强";
    }));
    EXPECT_EQ(app.visible<uikit::Label>("moreSignature")->text(), "只看不炒");
    EXPECT_EQ(app.visible<uikit::Label>("moreSignature")->textColor(), QColor(Qt::white));
    const QImage avatar = app.visible<uikit::ImageView>("moreAvatar")->image().qImage();
    ASSERT_NE(avatar, defaultAvatar);
    const QColor middle = avatar.pixelColor(avatar.width() / 2, avatar.height() / 2);
    EXPECT_TRUE(middle.green() > 200 && middle.red() < 60 && middle.blue() < 60)
        << middle.name().toStdString();
    EXPECT_TRUE(app.screenshot("settings-more-tab-saved-profile",
                               {"moreAvatar", "moreNickName", "moreSignature"}));
}

// Opens the stock page anew from the More tab and waits until it shows `text`.
testing::AssertionResult openStockPageShowing(WindowDriver& app, const QString& text) {
    if (!showTab(app, kMoreTab) || !app.waitForWidget("embeddedApp3") || !app.tap("embeddedApp3"))
        return testing::AssertionFailure() << "no stock page button";
    if (!WindowDriver::waitFor([&] { return stockPageShows(app, text); }))
        return testing::AssertionFailure()
               << "the page shows: " << shownStockPage(app).toStdString();
    return testing::AssertionSuccess();
}

TEST_F(SettingsWithService, TheStockPageSaysWhyItIsNotShownAndAStrangerOnThePortHearsNothing) {
    const QString phone = QStringLiteral("13800138353");
    logInBoth(phone, QStringLiteral("13800138354"), QStringLiteral("secret-stock"));
    if (HasFatalFailure())
        return;

    // Signed with a key other than the service's: the service refuses the page.
    qputenv("MIREVAL_STOCK_PAGE_KEY", "not the service's key");
    auto unset = qScopeGuard([] { qunsetenv("MIREVAL_STOCK_PAGE_KEY"); });
    ASSERT_TRUE(openStockPageShowing(app, localized("StockPageRefused")));
    EXPECT_TRUE(app.screenshot("settings-stock-page-refused", {"stockWebView"}));
    qunsetenv("MIREVAL_STOCK_PAGE_KEY");
    ASSERT_TRUE(openStockPageShowing(app, kServicePageMark));

    // The service gone, a stranger takes its page's port with a certificate of its own for the
    // address: the window does not take it for the service and sends it nothing.
    service.stop();
    const std::string folder = mireval::test::makeTempFolder("mireval-stranger-page");
    auto removeStrangersFolder = qScopeGuard([&] { mireval::test::removeFolder(folder); });
    mireval::test::ChildProcess stranger;
    ASSERT_TRUE(stranger.start(
        {"/usr/bin/python3", MIREVAL_SOURCE_DIR "/tests/support/stranger_page_server.py",
         service.address(), std::to_string(WebViewController::StockPagePort), folder},
        folder + "/log.txt"));
    ASSERT_TRUE(stranger.waitUntilListening(service.address(), WebViewController::StockPagePort,
                                            WindowDriver::StepTimeoutMs / 1000))
        << mireval::test::readTextFile(folder + "/log.txt");
    EXPECT_TRUE(openStockPageShowing(app, localized("StockPageUntrusted")));
    EXPECT_TRUE(app.screenshot("settings-stock-page-stranger", {"stockWebView"}));
    EXPECT_EQ(mireval::test::readTextFile(folder + "/heard.txt"), "");

    // Nobody on the port.
    stranger.stop();
    ASSERT_TRUE(openStockPageShowing(app, localized("StockPageUnreachable")));
}

TEST(SettingsWindow, SettingsChangedOnTheirScreensSurviveARestart) {
    mireval::test::LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    WindowDriver app{service};
    app.launch();
    // A new user with a profile: the next start logs in by itself.
    QString failure;
    ASSERT_TRUE(app.signUp("13800138301", &failure)) << failure.toStdString();
    ASSERT_TRUE(app.waitForTabBar()) << service.log();
    ASSERT_NE(openSettings(app), nullptr);
    EXPECT_TRUE(app.screenshot("settings-screen", {"settingTable"}));

    ASSERT_TRUE(app.tap("MessageAlert"));
    ASSERT_TRUE(app.waitForWidget("SoundValueSwitch"));
    // Sound on and vibration off: the defaults were sound off and vibration on.
    ASSERT_TRUE(app.tap("SoundValueSwitch"));
    ASSERT_TRUE(app.tap("ShockValueSwitch"));
    EXPECT_TRUE(defaults().boolForKey("SoundValue"));
    EXPECT_FALSE(defaults().boolForKey("ShockValue"));
    EXPECT_TRUE(app.screenshot("settings-message-alerts", {"SoundValueSwitch"}));
    ASSERT_TRUE(app.tapBackButton());

    ASSERT_TRUE(app.waitForWidget("VoiceQuality"));
    ASSERT_TRUE(app.tap("VoiceQuality"));
    ASSERT_TRUE(app.waitForWidget("voiceQualityRow3"));
    // The last row is the poorest level.
    ASSERT_TRUE(app.tap("voiceQualityRow3"));
    EXPECT_EQ(defaults().integerForKey("VoiceQualityLevel"), 0);
    EXPECT_TRUE(WindowDriver::waitFor([&] {
        auto* option = qobject_cast<uikit::Button*>(app.visibleWidget("voiceQualityOption3"));
        return option != nullptr && option->isSelected();
    }));
    EXPECT_TRUE(app.screenshot("settings-voice-quality", {"voiceQualityRow3"}));

    // A new program on the same documents folder reads them back.
    app.quit();
    WindowDriver again(service.address(), service.logPath(), service.certificatePath(), app.home());
    again.launch();
    ASSERT_TRUE(again.waitForTabBar()) << service.log();
    EXPECT_TRUE(defaults().boolForKey("SoundValue"));
    EXPECT_FALSE(defaults().boolForKey("ShockValue"));
    EXPECT_TRUE(defaults().boolForKey("MessageValue"));
    EXPECT_EQ(defaults().integerForKey("VoiceQualityLevel"), 0);
    ASSERT_NE(openSettings(again), nullptr);
    ASSERT_TRUE(again.tap("MessageAlert"));
    ASSERT_TRUE(again.waitForWidget("SoundValueSwitch"));
    EXPECT_TRUE(again.visible<uikit::Switch>("SoundValueSwitch")->isOn());
    EXPECT_FALSE(again.visible<uikit::Switch>("ShockValueSwitch")->isOn());
    EXPECT_TRUE(again.visible<uikit::Switch>("MessageValueSwitch")->isOn());
    EXPECT_TRUE(again.screenshot("settings-alerts-after-restart", {"SoundValueSwitch"}));
}

TEST_F(SettingsWithService, APasswordChangedInTheSettingsIsTheOneThatLogsInAfterLogout) {
    const QString phone = QStringLiteral("13800138311");
    const QString oldPassword = QStringLiteral("secret-old-1");
    const QString newPassword = QStringLiteral("secret-new-2");
    logInBoth(phone, QStringLiteral("13800138312"), oldPassword);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(keptPassword(phone), oldPassword);
    SettingViewController* settings = openSettings(app);
    ASSERT_NE(settings, nullptr);

    ASSERT_TRUE(app.tap("ResetPassword"));
    ASSERT_TRUE(app.waitForWidget("pswLabel"));
    ASSERT_TRUE(app.type("pswLabel", newPassword));
    ASSERT_TRUE(app.type("checkPswLabel", newPassword));
    ASSERT_TRUE(app.tapRightBarButton());
    EXPECT_EQ(app.waitForAlert(), QStringLiteral("提示 / 修改密码成功")) << service.log();
    EXPECT_EQ(app.alert()->buttonTitleAtIndex(0), QStringLiteral("确定"));
    EXPECT_TRUE(app.screenshot("settings-password-changed"));
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_EQ(keptPassword(phone), newPassword);
    // Back on the settings screen, which gave the bridge's delegate place back once it had its
    // answer only when it goes.
    EXPECT_TRUE(app.waitForWidget("logoutButton"));

    ASSERT_TRUE(app.tap("logoutButton"));
    EXPECT_TRUE(app.screenshot("settings-logout-sheet"));
    ASSERT_TRUE(tapSheetButton(app, localized("Logout")));
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    EXPECT_EQ(app.hub().tabBarController(), nullptr);
    EXPECT_NE(app.hub().session().currNetworkStatus(), Session::Online);
    EXPECT_TRUE(keptPassword(phone).isEmpty()) << "logout forgets the password";
    EXPECT_FALSE(QFileInfo::exists(app.home() + "/UserInfo.plist"));
    EXPECT_TRUE(app.screenshot("settings-after-logout"));

    // The old password is refused, and nothing is kept for it.
    ASSERT_TRUE(app.logIn(phone, oldPassword));
    EXPECT_EQ(app.waitForAlert(), QStringLiteral("通知 / 登录失败，密码或用户名出错。"))
        << service.log();
    EXPECT_TRUE(app.screenshot("settings-old-password-refused"));
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_TRUE(keptPassword(phone).isEmpty());

    ASSERT_TRUE(app.logIn(phone, newPassword));
    ASSERT_TRUE(app.waitForTabBar()) << service.log();
    EXPECT_EQ(keptPassword(phone), newPassword);
}

TEST_F(SettingsWithService, ARefusedPasswordChangeKeepsThePasswordAndTheScreenLetsGoOfTheBridge) {
    const QString phone = QStringLiteral("13800138321");
    const QString password = QStringLiteral("secret-kept-1");
    logInBoth(phone, QStringLiteral("13800138322"), password);
    if (HasFatalFailure())
        return;
    QPointer<SettingViewController> settings = openSettings(app);
    ASSERT_NE(settings, nullptr);
    // An empty password is refused: the alert, and the kept password unchanged.
    settings->resetPassword(QString(), phone, 0);
    EXPECT_EQ(app.waitForAlert(), QStringLiteral("警告 / 设置密码不成功")) << service.log();
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_EQ(keptPassword(phone), password);
    EXPECT_EQ(app.hub().session().bridges().connection().delegate(),
              static_cast<UserLoginDelegate*>(settings.data()));

    // Gone from the stack: the bridge no longer points at it.
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_TRUE(WindowDriver::waitFor([&] { return settings.isNull(); }));
    EXPECT_EQ(app.hub().session().bridges().connection().delegate(), nullptr);
    app.hub().session().bridges().connection().OnSetPasswordSucceeded();
    EXPECT_EQ(keptPassword(phone), password);
}

TEST_F(SettingsWithService, CleaningTheHistoryEmptiesTheListAndRemovesTheFiles) {
    const QString phone = QStringLiteral("13800138331");
    const QString peerPhone = QStringLiteral("13800138332");
    logInBoth(phone, peerPhone, QStringLiteral("secret-clean"));
    if (HasFatalFailure())
        return;
    const QString database = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    ASSERT_EQ(peer.client.SendChatText(service.jid(phone.toStdString()).c_str(), "to be cleaned"),
              0);
    ASSERT_TRUE(waitFor([&] { return app.hub().dialogueList()->rows().size() >= 1; }));
    // Files of messages: a voice clip and a received file, where the program keeps them.
    const QString voice = DBManager::sharedDBManager().storeFolder() + "/VoiceFolder/clip.wav";
    const QString source =
        (DBManager::sharedDBManager().storeFolder() + "/SourceFolder/") + "received.spx";
    for (const QString& path : {voice, source}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("data");
    }
    EXPECT_TRUE(app.screenshot("settings-before-cleaning"));

    ASSERT_NE(openSettings(app), nullptr);
    ASSERT_TRUE(app.tap("CleanHistory"));
    EXPECT_TRUE(app.screenshot("settings-clean-sheet"));
    ASSERT_TRUE(tapSheetButton(app, localized("Clean")));
    EXPECT_TRUE(mireval::test::readRows(database, "SELECT Z_PK FROM MessageTabel").isEmpty());
    EXPECT_TRUE(mireval::test::readRows(database,
                                        "SELECT UserJid FROM ContactsTable WHERE "
                                        "RecentContacts = 1 OR NewMessageCount > 0")
                    .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(voice));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_TRUE(QFileInfo(DBManager::sharedDBManager().storeFolder() + "/VoiceFolder").isDir());
    EXPECT_TRUE(QFileInfo(DBManager::sharedDBManager().storeFolder() + "/SourceFolder").isDir());

    ASSERT_TRUE(showTab(app, 0));
    EXPECT_TRUE(WindowDriver::waitFor([&] { return app.hub().dialogueList()->rows().empty(); }));
    EXPECT_TRUE(app.hub()
                    .tabBarController()
                    ->viewControllers()
                    .value(0)
                    ->tabBarItem()
                    ->badgeValue()
                    .isEmpty());
    EXPECT_TRUE(app.screenshot("settings-list-after-cleaning"));
    EXPECT_TRUE(app.hub().dialogueList()->shownRows().empty());
}

// A voice clip recorded in the chat with `phone` from a microphone that hears two seconds of tone
// in the format of `level`; the recorded WAV file's format.
class VoiceQualityInTheChat : public mireval::test::WindowAndPeerTest {
  protected:
    void TearDown() override { audio::AudioDevice::setCurrent(nullptr); }

    audio::AudioFormat recordClip(int level) {
        const audio::AudioFormat format = InputMoreView::formatForQuality(level);
        const QString microphone = app.home() + QStringLiteral("/microphone-%1.wav").arg(level);
        EXPECT_TRUE(audio::WavFile::write(
            microphone, format, QByteArray(int(format.bytesForMicroseconds(2000000)), '\x10')));
        audio::AudioDevice::setCurrent(std::make_unique<audio::FileAudioDevice>(
            microphone, app.home() + QStringLiteral("/speaker")));
        if (app.visibleWidget("chatPanelTalkButton") == nullptr) {
            EXPECT_TRUE(app.tap("chatMoreButton"));
            EXPECT_TRUE(app.waitForWidget("chatPanelTalkButton"));
        }
        QWidget* talk = app.visibleWidget("chatPanelTalkButton");
        auto* panel = qobject_cast<InputMoreView*>(app.visibleWidget("chatMorePanel"));
        if (talk == nullptr || panel == nullptr)
            return {};
        const QStringList before = clips();
        QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            return panel->audioRecorder() != nullptr &&
                   panel->audioRecorder()->currentTime() >= 1.2;
        }));
        QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
        QString clip;
        EXPECT_TRUE(WindowDriver::waitFor([&] {
            const QStringList now = clips();
            for (const QString& path : now)
                if (!before.contains(path))
                    clip = path;
            return !clip.isEmpty();
        }));
        // The clip is encoded and handed to the client before the test goes on: the encoding's
        // completion runs on the main queue with this window's writer, so it must not be left
        // to run after the window closed.
        EXPECT_TRUE(WindowDriver::waitFor([&] { return handedOverClips().contains(clip); }))
            << clip.toStdString();
        audio::AudioFormat recorded;
        QByteArray samples;
        EXPECT_TRUE(audio::WavFile::read(clip, &recorded, &samples)) << clip.toStdString();
        return recorded;
    }

    QStringList clips() const {
        return mireval::test::readRows(
            DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite",
            "SELECT MessageText FROM MessageTabel WHERE MessageType = 2 ORDER BY Z_PK");
    }
    // The clips whose encoding ended and went to the client (their encoded file recorded).
    QStringList handedOverClips() const {
        return mireval::test::readRows(
            DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite",
            "SELECT MessageText FROM MessageTabel WHERE MessageType = 2 "
            "AND ifnull(SendFilePath, '') != '' ORDER BY Z_PK");
    }
};

TEST_F(VoiceQualityInTheChat, TheLevelChosenInTheSettingsIsTheFormatOfTheNextClip) {
    const QString phone = QStringLiteral("13800138341");
    const QString peerPhone = QStringLiteral("13800138342");
    logInBoth(phone, peerPhone, QStringLiteral("secret-voice"));
    if (HasFatalFailure())
        return;
    ASSERT_NE(app.hub().navigator().openSingleChat(
                  QString::fromStdString(service.jid(peerPhone.toStdString())), peerPhone),
              nullptr);
    ASSERT_TRUE(app.waitForWidget("chatMoreButton"));
    const audio::AudioFormat first = recordClip(1);
    EXPECT_EQ(first.sampleRate, InputMoreView::formatForQuality(1).sampleRate);
    EXPECT_EQ(first.channels, InputMoreView::formatForQuality(1).channels);
    ASSERT_TRUE(showTab(app, 0));

    // The best level, chosen on the settings' voice quality screen.
    ASSERT_NE(openSettings(app), nullptr);
    ASSERT_TRUE(app.tap("VoiceQuality"));
    ASSERT_TRUE(app.waitForWidget("voiceQualityOption0"));
    ASSERT_TRUE(app.tap("voiceQualityOption0"));
    EXPECT_EQ(defaults().integerForKey("VoiceQualityLevel"), 3);
    EXPECT_TRUE(app.screenshot("settings-voice-quality-high", {"voiceQualityRow0"}));

    ASSERT_TRUE(showTab(app, 0));
    ASSERT_NE(app.hub().navigator().openSingleChat(
                  QString::fromStdString(service.jid(peerPhone.toStdString())), peerPhone),
              nullptr);
    ASSERT_TRUE(app.waitForWidget("chatMoreButton"));
    const audio::AudioFormat next = recordClip(3);
    EXPECT_EQ(next.sampleRate, 48000);
    EXPECT_EQ(next.channels, InputMoreView::formatForQuality(3).channels);
    EXPECT_NE(next.sampleRate, first.sampleRate);
}

}  // namespace
