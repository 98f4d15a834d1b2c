/*
 * Tests the application delegate, the hub, end to end. Each case starts from a cleared documents
 * folder and defaults, writes the server list and user files a launch reads, and builds a Hub: the
 * delegate together with an application object around it. It then launches and either posts
 * connection notifications by hand or lets a local service answer over the network. Checks read
 * the screens the delegate shows, the session's status and host index, alerts, keychain entries
 * and the store. Some cases install a fake session or a real loopback socket and drive the session
 * reader's ticks directly without launching, to measure when input is read.
 */
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <gloox/connectiontcpclient.h>
#include <gloox/logsink.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "Classes/Account/AuthCodeViewController.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/HostCache.h"
#include "Classes/Support/KeychainUtils.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/Widgets/StatusBarView.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Profile/UserInfoView.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "core/CXmppClient.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/Vibration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/Window.h"
#include "tests/support/FakeSession.h"
#include "tests/support/LocalService.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/ui/Screenshot.h"

namespace {

using mireval::test::LocalService;
using mireval::test::LoopbackAddress;

// Bound for waits that involve the network or a real login; qWaitFor returns as soon as its
// condition holds.
constexpr int kWaitMilliseconds = 30000;
// kPhone owns the account and files; kOtherPhone is kept as the self number in defaults, so a
// screen showing it proves it read the defaults.
const QString kPhone = QStringLiteral("13800138000");
const QString kOtherPhone = QStringLiteral("13900139000");

// The program's resources, as the program reads them.
foundation::Bundle& programBundle() {
    // Set on every call, so whichever use comes first points the bundle at the build's resources.
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    return foundation::Bundle::mainBundle();
}

QString localized(const char* key) {
    // Expected texts come from the same localized table the program uses, so they follow the
    // resources.
    return programBundle().localizedString(key);
}

// The hub with an application object around it, as the program runs it.
struct Hub {
    // The members are built before this body runs; this points the bundle at the built resources
    // for the launch and every later lookup.
    Hub() { programBundle(); }

    MirevalAppDelegate delegate;
    // Declared after delegate, so the delegate already exists when the application takes its
    // address.
    uikit::Application application{&delegate};

    // A failed launch is recorded, and only this helper returns early.
    void launch() { ASSERT_TRUE(delegate.didFinishLaunching(application)); }
    void post(QVariantMap info) {
        // Stands in for the core's connection events; the checks right after each post show it is
        // handled before post returns.
        foundation::NotificationCenter::defaultCenter().post(ConnectServerNotification, nullptr,
                                                             info);
    }
    // The alerts on screen, by message.
    QStringList alerts() const {
        QStringList messages;
        // Only alerts still showing count, whatever other alert views the window holds.
        for (auto* alert : delegate.window()->findChildren<uikit::AlertView*>())
            if (alert->isShowing())
                messages << alert->message();
        return messages;
    }
    // The count on the first tab's badge as drawn once the event loop took the changed count
    // (on the next turn, at most once a frame).
    QString shownBadge() const {
        // The badge is redrawn on a later turn, at most once a frame, so this waits for the
        // pending update before reading.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !delegate.badgeUpdatePending(); }));
        return firstTab()->badgeValue();
    }
    uikit::TabBarItem* firstTab() const {
        return delegate.tabBarController()->viewControllers().value(0)->tabBarItem();
    }
    uikit::ViewController* signUpTop() const {
        // Null while no sign-up navigation exists, so callers can poll it before it appears.
        return delegate.wayIn().loginNavigationController()
                   ? delegate.wayIn().loginNavigationController()->topViewController()
                   : nullptr;
    }
};

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

QString docs(const QString& name) {
    return foundation::DocumentsFolder::pathFor(name);
}

QString keychain(const QString& account, const QString& service) {
    std::optional<int> error;
    // The error slot is discarded; the tests read an empty result as nothing stored.
    return KeychainUtils::getPasswordForUsername(account, service, error);
}

void storeKeychain(const QString& account, const QString& value, const QString& service) {
    std::optional<int> error;
    // Fails the calling test when the keychain refuses the entry.
    ASSERT_TRUE(KeychainUtils::storeUsername(account, value, service, true, error));
}

// Forgets what an earlier case left in the documents folder and the defaults.
void resetHome() {
    // Removes files and folders alike, including the per-account folders of earlier cases.
    for (const QString& name : QDir(foundation::DocumentsFolder::path())
                                   .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        QFileInfo(docs(name)).isDir() ? QDir(docs(name)).removeRecursively()
                                      : QFile::remove(docs(name));
    // Only these keys are cleared; settings and kept folder names carry over between cases.
    for (const char* key :
         {"AlreadyUse", "CurrentView", "SelfPhoneNumber", "GetAuthCodeTime", "CountDownTime"})
        defaults().removeObjectForKey(key);
    // Points the store at no folder and resets it, so no account's database is open when the next
    // hub starts.
    DBManager::sharedDBManager().setStoreFolder({});
    DBManager::sharedDBManager().resetDBManager();
}

// A host where nothing listens (the test programs' default service): connecting fails at once.
QString closedHost() {
    return qEnvironmentVariable("MIREVAL_SERVER");
}

void writeServerList(const QStringList& hosts, const QDateTime& written) {
    // The file's first entry is the date it was written; hosts follow from entry 1, matching the
    // serverIndex values 1 to 3 the tests expect.
    QVariantList entries{written};
    for (const QString& host : hosts)
        entries << host;
    ASSERT_TRUE(foundation::PropertyList::writeFile(docs(ServerList::FileName), entries));
}

void writeUserFile(const QString& phone) {
    // A user file naming the phone, the file a launch looks for alongside a kept password or code.
    ASSERT_TRUE(foundation::PropertyList::writeFile(
        docs("UserInfo.plist"), QVariantMap{{"PhoneNumber", phone}, {"NickName", "Tester"}}));
}

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMilliseconds);
}

QString serviceAddress(const LocalService& service) {
    return QString::fromStdString(service.address());
}

// The documents folder as scripts/run.sh leaves it for service: a server list naming it, written
// at `written`, and the service's certificate beside it.
void useService(const LocalService& service, const QDateTime& written) {
    writeServerList({serviceAddress(service)}, written);
    // Fails the test when the certificate cannot be copied beside the list.
    ASSERT_TRUE(ServiceCertificate().copyFrom(QString::fromStdString(service.certificatePath())));
}

// Each test starts from an empty documents folder, as it does in a process of its own.
class MirevalAppDelegateTest : public testing::Test {
  protected:
    void SetUp() override { resetHome(); }
};

TEST_F(MirevalAppDelegateTest, LaunchShowsTheGuideTheStoredLoginTheLoginScreenOrTheSignUpScreens) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount(kPhone.toStdString(), "secret1"));
    // Which top screen a launch is expected to show; exactly one of the four holders is set in
    // each case.
    enum Screen { Guide, LoginScreen, SignUp, TabBar };
    struct Case {
        const char* name;
        bool alreadyUse;
        bool userFile;
        bool password;
        const char* currentView;
        Screen screen;
        bool codeOnly = false;  // only the SMS code that logged the number in is kept
    };
    // Guide when AlreadyUse is false; the login screen for a user file or a password alone; the
    // sign-up screens when CurrentView is the code screen; the tab bar when a user file comes with
    // a password or code and CurrentView is TabBarController.
    const Case cases[] = {
        {"first use", false, false, false, "", Guide},
        {"user file without password", true, true, false, "", LoginScreen},
        {"password without user file", true, false, true, "", LoginScreen},
        {"left on the code screen", true, false, false, "GetAuthCodeView", SignUp},
        {"returning user", true, true, true, "TabBarController", TabBar},
        {"returning user with a code", true, true, false, "TabBarController", TabBar, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetHome();
        // A fresh server list for the running service, since resetHome removed the last one.
        useService(service, QDateTime::currentDateTime());
        defaults().setObject("AlreadyUse", c.alreadyUse);
        defaults().setObject("CurrentView", QString::fromUtf8(c.currentView));
        // Differs from the user file's number, so the code screen's number shows where it was read
        // from.
        defaults().setObject("SelfPhoneNumber", kOtherPhone);
        if (c.userFile)
            writeUserFile(kPhone);
        if (c.password)
            storeKeychain(kPhone, "secret1", "Mireval");
        if (c.codeOnly)
            storeKeychain(kPhone, QString::fromStdString(service.issueCode(kPhone.toStdString())),
                          "MirevalAuthCode");

        Hub hub;
        hub.launch();
        // Each holder is compared with its own expected screen, so a second screen built by
        // mistake also fails.
        EXPECT_EQ(hub.delegate.wayIn().userLoginViewController() != nullptr,
                  c.screen == LoginScreen);
        EXPECT_EQ(hub.delegate.wayIn().loginNavigationController() != nullptr, c.screen == SignUp);
        EXPECT_EQ(hub.delegate.tabBarController() != nullptr, c.screen == TabBar);
        EXPECT_EQ(hub.delegate.wayIn().splashView() != nullptr, c.screen == Guide);
        // The guide's end records the first use.
        EXPECT_EQ(defaults().boolForKey("AlreadyUse"), c.screen != Guide);
        if (c.screen == SignUp) {
            auto* codeScreen = qobject_cast<AuthCodeViewController*>(hub.signUpTop());
            ASSERT_NE(codeScreen, nullptr);
            EXPECT_EQ(codeScreen->phoneNO(), kOtherPhone);
        }
        if (c.screen == TabBar) {
            // A returning user logs in on its own against the service, with no call from the test.
            EXPECT_TRUE(waitFor([&] {
                return hub.delegate.session().currNetworkStatus() == Session::Online;
            })) << service.log();
            // The account's folder is named by the hash of its number.
            EXPECT_EQ(hub.delegate.session().folders().path(),
                      docs(HandPhoneNumber::stringMD5(kPhone)));
            // The other tabs' screens load after the first frame, the friends screen with its
            // address-book import.
            EXPECT_TRUE(waitFor([&] {
                const auto tabs = hub.delegate.tabBarController()->viewControllers();
                return std::all_of(tabs.begin(), tabs.end(),
                                   [](uikit::ViewController* tab) { return tab->isViewLoaded(); });
            }));
            // The screenshot is taken only for the password login; the code login goes on to the
            // profile checks below.
            if (!c.codeOnly) {
                EXPECT_TRUE(mireval::test::screenshotShows(
                    hub.delegate.window(), "hub_launch_returning_user",
                    {hub.delegate.tabBarController()->tabBar()}));
                continue;
            }
            // A login with a code finds the own profile incomplete: the hub opens the own
            // profile screen for editing over the selected tab, in place of the tab bar.
            UserInfoViewController* profile = nullptr;
            // Polls until the selected tab's top screen is the profile controller, which opens
            // some time after login.
            EXPECT_TRUE(waitFor([&] {
                auto* navigation = qobject_cast<uikit::NavigationController*>(
                    hub.delegate.tabBarController()->selectedViewController());
                profile =
                    navigation
                        ? qobject_cast<UserInfoViewController*>(navigation->topViewController())
                        : nullptr;
                return profile != nullptr;
            }));
            ASSERT_NE(profile, nullptr);
            EXPECT_TRUE(profile->isEdit());
            // The profile shown is the account's own: its number at the session's server name.
            EXPECT_EQ(profile->currentJid(), kPhone + "@" + hub.delegate.session().serverName());
            EXPECT_TRUE(mireval::test::screenshotShows(
                hub.delegate.window(), "hub_launch_profile_incomplete",
                {profile->headerView(), profile->tableView()}));
        } else {
            // No login goes out: the tick runs, and nothing changes the status.
            QTest::qWait(0);
            EXPECT_EQ(hub.delegate.session().currNetworkStatus(), Session::Offline);
        }
    }
}

TEST_F(MirevalAppDelegateTest, TheDefaultServerListNamesTheConfiguredService) {
    // Kept so the configured host can be put back right after the launch reads it.
    const QByteArray closed = qgetenv("MIREVAL_SERVER");
    setenv("MIREVAL_SERVER", "127.0.0.9", 1);
    Hub hub;
    hub.launch();
    // Restored at once, so later tests again see the usual host.
    qputenv("MIREVAL_SERVER", closed);
    EXPECT_EQ(hub.delegate.session().serverArray(),
              QStringList({"", "127.0.0.9", "127.0.0.9", "127.0.0.9"}));
    EXPECT_EQ(hub.delegate.session().serverIndex(), 1);
    EXPECT_EQ(hub.delegate.session().currentIP(), "127.0.0.9");
    // A list written just now is not due for a refresh.
    EXPECT_FALSE(hub.delegate.session().serverListRefreshDue());
    const QVariantList stored = foundation::PropertyList::readFile(docs(ServerList::FileName))
                                    .value_or(QVariant())
                                    .toList();
    // On disk the hosts follow the date entry.
    EXPECT_EQ(stored.mid(1), QVariantList({"127.0.0.9", "127.0.0.9", "127.0.0.9"}));
}

TEST_F(MirevalAppDelegateTest, TheCallPortComesFromTheEnvironment) {
    // The process-wide core that each launched hub configures.
    auto& core = dynamic_cast<CXmppClient&>(*ixmppClient);
    // A valid port, then an unparsable one; the second launch leaves the call socket on 13599, the
    // port the first set.
    for (const char* setting : {"13599", "not a port"}) {
        setenv("MIREVAL_CALL_PORT", setting, 1);
        Hub hub;
        hub.launch();
        // Unset right after launch, so the setting is read at launch.
        unsetenv("MIREVAL_CALL_PORT");
        EXPECT_EQ(core.CallSocket().LocalPort(), 13599) << setting;
    }
    // Sets the core's call port to 13570 afterwards, so the 13599 chosen here does not carry into
    // later tests; the call must return 0.
    ASSERT_EQ(core.SetTimeout(IXmppClient::kCallPortSetting, "13570"), 0);
}

// The stock-news account comes with the service's configuration; its number is never masked.
TEST_F(MirevalAppDelegateTest, TheStockNewsNumberComesFromTheEnvironment) {
    setenv("MIREVAL_STOCK_NEWS_NUMBER", "13900000000", 1);
    {
        Hub hub;
        hub.launch();
        // With the setting, the news account's number is shown in full.
        EXPECT_EQ(HandPhoneNumber::setNumberDisplay("13900000000"), "13900000000");
    }
    // Read at launch, so a new hub without the setting masks the number again.
    unsetenv("MIREVAL_STOCK_NEWS_NUMBER");
    Hub hub;
    hub.launch();
    // Masked to its first three and last four digits.
    EXPECT_EQ(HandPhoneNumber::setNumberDisplay("13900000000"), "139****0000");
}

TEST_F(MirevalAppDelegateTest, AnOldServerListIsRefreshedOnceLoggedIn) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount(kPhone.toStdString(), "secret1"));
    // Eight days old, old enough for the launch to flag a refresh.
    const QDateTime old = QDateTime::currentDateTime().addDays(-8);
    useService(service, old);
    defaults().setObject("AlreadyUse", true);
    writeUserFile(kPhone);
    storeKeychain(kPhone, "secret1", "Mireval");

    Hub hub;
    hub.launch();
    // Flagged at launch, before any login.
    EXPECT_TRUE(hub.delegate.session().serverListRefreshDue());
    ASSERT_TRUE(waitFor([&] {
        return hub.delegate.session().currNetworkStatus() == Session::Online;
    })) << service.log();
    // No longer due once the session is online.
    EXPECT_FALSE(hub.delegate.session().serverListRefreshDue());
    EXPECT_TRUE(waitFor([&] {
        const QVariantList stored = foundation::PropertyList::readFile(docs(ServerList::FileName))
                                        .value_or(QVariant())
                                        .toList();
        // The list on disk is rewritten: its date is more than a week after the old one and it
        // names at least one host.
        return !stored.isEmpty() && stored[0].toDateTime() > old.addDays(7) && stored.size() > 1;
    })) << service.log();
}

// How often the event loop woke while it ran for `ms` milliseconds (its own end included).
int wakeUpsOver(int ms) {
    int wakeUps = 0;
    // awake is emitted each time the dispatcher returns from waiting, so each count is one wake of
    // this thread's event loop.
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    QEventLoop loop;
    // The timer that quits the loop is itself one of the wakes counted.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Printed so a failing run shows the counts of every spell.
    fprintf(stderr, "WAKEUPS %d\n", wakeUps);
    // Disconnected before wakeUps goes out of scope, since the lambda holds it by reference.
    QObject::disconnect(counting);
    return wakeUps;
}

// A window left alone sleeps, at the login screen and logged in alike: once the login's work is
// done (answers to its requests may still come in a first spell), a quiet spell longer than any
// short period the program could have passes without a tick and with nothing else waking it (the
// network watch included).
TEST_F(MirevalAppDelegateTest, AWindowLeftAloneSleepsAtTheLoginScreenAndLoggedIn) {
    constexpr int kQuietMs = 2500;
    constexpr int kWakeUpsAllowed = 2;  // the spell's own end, and an event still posted
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount(kPhone.toStdString(), "secret1"));
    useService(service, QDateTime::currentDateTime());
    Hub hub;
    hub.launch();
    // Retries spells until one is quiet or the 30-second bound passes, since answers to the login
    // may still arrive in the first spells.
    const auto sleepsWhenLeftAlone = [&] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMilliseconds) {
            // The reader's tick count must be the same before and after the spell.
            const int ticks = hub.delegate.session().reader().sessionTicks();
            const int wakeUps = wakeUpsOver(kQuietMs);
            if (hub.delegate.session().reader().sessionTicks() == ticks &&
                wakeUps <= kWakeUpsAllowed)
                return true;
        }
        return false;
    };

    EXPECT_TRUE(sleepsWhenLeftAlone()) << "at the login screen";
    const int ticksBeforeLogin = hub.delegate.session().reader().sessionTicks();
    // Logs in by hand: the pending password, then the phone's folders and store, then the
    // connection to the service.
    hub.delegate.session().setPendingPassword(kPhone, "secret1");
    hub.delegate.session().userLoginWithPhoneNumber(kPhone, 0);
    hub.delegate.session().login(serviceAddress(service), QString(), false);
    ASSERT_TRUE(waitFor([&] {
        return hub.delegate.session().currNetworkStatus() == Session::Online;
    })) << service.log();
    // The login itself ran ticks, so a later spell without any shows they stopped rather than
    // never started.
    EXPECT_GT(hub.delegate.session().reader().sessionTicks(), ticksBeforeLogin);
    EXPECT_TRUE(sleepsWhenLeftAlone()) << "logged in";
}

TEST_F(MirevalAppDelegateTest, ConnectionEventsSetTheStatusRetryOrAlert) {
    // Hosts nobody listens on: nothing is pumped while a case runs, so no answer interferes.
    LoopbackAddress first = LoopbackAddress::reserve();
    LoopbackAddress second = LoopbackAddress::reserve();
    ASSERT_TRUE(first.valid() && second.valid());
    // The wrong-password alert is a fixed text, not one of the localized keys.
    const QString wrongPassword = QStringLiteral("登录失败，密码或用户名出错。");
    const QString remoteLogin = localized("AlertMsg_RemoteLogin");
    struct Case {
        const char* name;
        QList<QVariantMap> before;
        QVariantMap event;
        int status;
        int serverIndex;
        QString alert;
    };
    // Type 9 is the connecting step, 0 is logged in, and 1 carries an ErrorNumber.
    const QVariantMap connecting{{"NotificationType", 9}};
    const QVariantMap loggedIn{{"NotificationType", 0}};
    auto error = [](int code) {
        return QVariantMap{{"NotificationType", 1}, {"ErrorNumber", code}};
    };
    // Codes 16 and 21 leave the status as it was, 16 with an alert; 19 and 27 go offline; 20 after
    // a login goes offline with the remote-login alert; 24, 14, 13 and 12 move to host 2, the last
    // three with an alert; on the last host 14 and 24 end offline instead.
    const Case cases[] = {
        {"getting user data", {}, connecting, Session::GettingUserData, 1, {}},
        {"logged in", {connecting}, loggedIn, Session::Online, 1, {}},
        {"wrong password", {connecting}, error(16), Session::GettingUserData, 1, wrongPassword},
        {"refused", {connecting}, error(19), Session::Offline, 1, {}},
        {"void code",
         {connecting},
         error(27),
         Session::Offline,
         1,
         localized("AlertMsg_AuthCodeVoid")},
        {"logged in elsewhere", {loggedIn}, error(20), Session::Offline, 1, remoteLogin},
        {"ignored code", {connecting}, error(21), Session::GettingUserData, 1, {}},
        {"other code: next host", {loggedIn}, error(24), Session::Connecting, 2, {}},
        // A server the login was not sent to: said why, and the next host is tried.
        {"no TLS", {loggedIn}, error(14), Session::Connecting, 2, localized("AlertMsg_NoTls")},
        {"untrusted certificate",
         {loggedIn},
         error(13),
         Session::Connecting,
         2,
         localized("AlertMsg_UntrustedServer")},
        {"unsafe login",
         {loggedIn},
         error(12),
         Session::Connecting,
         2,
         localized("AlertMsg_UnsafeLogin")},
        {"no TLS on every host: said once",
         {loggedIn, error(14)},
         error(14),
         Session::Offline,
         2,
         localized("AlertMsg_NoTls")},
        {"other code on the last host: a pause first",
         {loggedIn, error(24), error(19)},
         error(24),
         Session::Offline,
         2,
         {}},
        {"unknown event", {connecting}, {{"NotificationType", 5}}, Session::GettingUserData, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetHome();
        // Two hosts, so host 2 is the last and a further failure there cannot move on.
        writeServerList(
            {QString::fromStdString(first.text()), QString::fromStdString(second.text())},
            QDateTime::currentDateTime());
        Hub hub;
        hub.launch();
        // The events leading up to the one under test, each handled before the next is posted.
        for (const QVariantMap& event : c.before)
            hub.post(event);
        hub.post(c.event);
        EXPECT_EQ(hub.delegate.session().currNetworkStatus(), c.status);
        EXPECT_EQ(hub.delegate.session().serverIndex(), c.serverIndex);
        // Exactly the expected alert, or none at all.
        EXPECT_EQ(hub.alerts(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
    }
}

TEST_F(MirevalAppDelegateTest, AfterEveryHostFailedTheNextRoundStartsAfterAPause) {
    writeServerList({closedHost(), closedHost()}, QDateTime::currentDateTime());
    Hub hub;
    hub.launch();
    hub.post({{"NotificationType", 1}, {"ErrorNumber", 24}});  // host 1 failed: host 2 at once
    ASSERT_EQ(hub.delegate.session().serverIndex(), 2);
    // A refusal goes offline without changing the host.
    hub.post({{"NotificationType", 1}, {"ErrorNumber", 19}});
    // The next attempt, whatever becomes of it afterwards.
    QElapsedTimer clock;
    std::optional<qint64> startedAfter;
    int startedOn = 0;
    // Records only the first change to Connecting after the clock starts, with the host it started
    // on.
    QObject::connect(&hub.delegate, &MirevalAppDelegate::currNetworkStatusChanged, [&](int status) {
        if (status == Session::Connecting && !startedAfter) {
            startedAfter = clock.elapsed();
            startedOn = hub.delegate.session().serverIndex();
        }
    });
    // Started after the earlier posts, so their changes are not timed.
    clock.start();
    hub.post({{"NotificationType", 1}, {"ErrorNumber", 24}});  // host 2, the last, failed
    hub.post({{"NotificationType", 1}, {"ErrorNumber", 24}});  // a late repeat adds no round
    // Right after the last host failed the status is offline, not connecting: the next round
    // waits.
    EXPECT_EQ(hub.delegate.session().currNetworkStatus(), Session::Offline);
    ASSERT_TRUE(waitFor([&] { return startedAfter.has_value(); }));
    // Not at once (timers may fire a little early, so half the pause is the bound).
    EXPECT_GE(*startedAfter, Session::ReconnectPauseMs / 2);
    // The new round starts again at the first host.
    EXPECT_EQ(startedOn, 1);
}

TEST_F(MirevalAppDelegateTest, TheFirstTabSaysWhetherTheWindowIsOnline) {
    Hub hub;
    hub.launch();
    // The logged-in event builds the tab bar.
    hub.post({{"NotificationType", 0}});
    ASSERT_NE(hub.delegate.tabBarController(), nullptr);
    auto* first = qobject_cast<uikit::NavigationController*>(
        hub.delegate.tabBarController()->viewControllers().value(0));
    ASSERT_NE(first, nullptr);
    // The first tab's screen title follows the connection status.
    EXPECT_EQ(first->topViewController()->title(), localized("Online_Status"));
    hub.post({{"NotificationType", 1}, {"ErrorNumber", 19}});
    EXPECT_EQ(first->topViewController()->title(), localized("Offline_Status"));
    hub.post({{"NotificationType", 9}});
    EXPECT_EQ(first->topViewController()->title(), localized("GetUserData"));
    // A version event, type 7, for 9.9 marks the fourth tab with a New badge.
    hub.post({{"NotificationType", 7}, {"Version", "9.9"}, {"MustUpdate", false}});
    EXPECT_EQ(
        hub.delegate.tabBarController()->viewControllers().value(3)->tabBarItem()->badgeValue(),
        "New");
    EXPECT_TRUE(mireval::test::screenshotShows(hub.delegate.window(), "hub_tab_bar_new_version",
                                               {hub.delegate.tabBarController()->tabBar()}));
}

TEST_F(MirevalAppDelegateTest, LoginAgainRotatesOverTheHostsButNeverWhileConnecting) {
    writeServerList({closedHost(), closedHost(), closedHost()}, QDateTime::currentDateTime());
    Hub hub;
    hub.launch();
    const QVariantMap refused{{"NotificationType", 1}, {"ErrorNumber", 19}};
    struct Step {
        bool refusedFirst;
        int serverIndex;
    };
    // Each loginAgain starts an attempt (status 2); a second one meanwhile does nothing.
    const Step steps[] = {{false, 2}, {false, 2}, {true, 3}, {true, 1}, {false, 1}, {true, 2}};
    for (const Step& step : steps) {
        if (step.refusedFirst)
            hub.post(refused);
        hub.delegate.session().loginAgain();
        EXPECT_EQ(hub.delegate.session().serverIndex(), step.serverIndex);
        // Every call leaves an attempt running, whether it started one or found one.
        EXPECT_EQ(hub.delegate.session().currNetworkStatus(), Session::Connecting);
    }
}

TEST_F(MirevalAppDelegateTest, SmsCodeFailuresMoveThroughTheHostsOnceAndAreReported) {
    const QString failed = localized("AlertMsg_GetAuthFailed");
    const QString timeOut = localized("AlertMsg_GetAuthTimeOut");
    struct Case {
        const char* name;
        QList<int> codes;
        int serverIndex;
        bool outstanding;  // asked again, still waiting
        QString shown;
    };
    // Type 3 answers carry the code request's ErrorCode: 13, 2, 9 and 14 move on a host; on the
    // last host a failure is reported and the index returns to 1; 21 reports a time-out and stops
    // asking; other codes ask the same host again, up to a bound.
    const Case cases[] = {
        {"13 on the first host: next host", {13}, 2, true, {}},
        {"9 on the last host: back to 1 and reported", {13, 2, 9}, 1, false, failed},
        // A server the request was not sent to says why.
        {"no TLS on the last host", {13, 2, 14}, 1, false, localized("AlertMsg_NoTls")},
        {"untrusted certificate on the last host",
         {14, 14, 13},
         1,
         false,
         localized("AlertMsg_UntrustedServer")},
        {"time-out", {21}, 2, false, timeOut},
        {"time-out on the last host", {9, 9, 21}, 3, false, timeOut},
        {"other code: asked again on the same host", {5, 5}, 1, true, {}},
        {"other code: bounded, then reported", {5, 5, 5}, 1, false, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetHome();
        writeServerList({closedHost(), closedHost(), closedHost()}, QDateTime::currentDateTime());
        Hub hub;
        hub.launch();
        // The sign-up screens first, then the hub's own code request for kPhone.
        hub.delegate.wayIn().startWithRegistView();
        hub.delegate.wayIn().authPhoneNumber(kPhone, QString(), true);
        // In flight on host 1; all three hosts are closed, so only the answers posted below move
        // it.
        ASSERT_TRUE(hub.delegate.session().authCodeRequestOutstanding());
        // A guarded pointer: the panel may be deleted while answers are handled, and its label is
        // read only if it still exists.
        const QPointer<ProgressHUD> hud = hub.delegate.loadingPanel().hud();
        ASSERT_NE(hud, nullptr);
        for (int code : c.codes)
            hub.post({{"NotificationType", 3}, {"ErrorCode", code}});
        EXPECT_EQ(hub.delegate.session().serverIndex(), c.serverIndex);
        EXPECT_EQ(hub.delegate.session().authCodeRequestOutstanding(), c.outstanding);
        if (!c.shown.isEmpty())
            EXPECT_EQ(hud ? hud->labelText() : QString(), c.shown);
        // Answers to requests the hub did not make (the screens' own) are left alone.
        if (!c.outstanding) {
            // With no request outstanding, a stray 13 moves no host.
            hub.post({{"NotificationType", 3}, {"ErrorCode", 13}});
            EXPECT_EQ(hub.delegate.session().serverIndex(), c.serverIndex);
        }
    }
    EXPECT_EQ(defaults().integerForKey("GetAuthCodeTime"), 1);
}

TEST_F(MirevalAppDelegateTest, ANewNumberSignsUpWithTheCodeFromTheServiceLog) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    useService(service, QDateTime::currentDateTime());
    Hub hub;
    hub.launch();
    // Same order as the sign-up screens use: the registration view, then the code request.
    hub.delegate.wayIn().startWithRegistView();
    hub.delegate.wayIn().authPhoneNumber(kPhone, QString(), true);
    // The service sends the code by SMS (its log) and answers with a blank: the code screen
    // comes up and the waiting panel goes.
    ASSERT_TRUE(waitFor([&] {
        return qobject_cast<AuthCodeViewController*>(hub.signUpTop()) != nullptr;
    })) << service.log();
    EXPECT_EQ(hub.delegate.loadingPanel().hud(), nullptr);
    EXPECT_FALSE(hub.delegate.session().authCodeRequestOutstanding());
    // The service wrote the code to its log in place of an SMS.
    const QString code = QString::fromStdString(service.smsCodeFromLog(kPhone.toStdString()));
    // Four characters, as the service issues them.
    ASSERT_EQ(code.size(), 4) << service.log();

    hub.delegate.wayIn().bindingTheNumber(kPhone, code);
    // Not kept yet: the code is stored only once the server accepted it.
    EXPECT_TRUE(keychain(kPhone, "MirevalAuthCode").isEmpty());
    ASSERT_TRUE(waitFor([&] {
        return hub.delegate.session().currNetworkStatus() == Session::Online;
    })) << service.log();
    EXPECT_NE(hub.delegate.tabBarController(), nullptr);
    EXPECT_EQ(hub.delegate.wayIn().loginNavigationController(), nullptr);
    EXPECT_EQ(hub.delegate.session().folders().path(), docs(HandPhoneNumber::stringMD5(kPhone)));
    // The code that was accepted is kept in the keychain only, and so is the password the
    // service handed out with the login.
    EXPECT_EQ(keychain(kPhone, "MirevalAuthCode"), code);
    // The password the service hands out arrives after the status changes, hence the wait for at
    // least 16 characters.
    EXPECT_TRUE(waitFor([&] { return keychain(kPhone, "Mireval").size() >= 16; }));
    // Neither the defaults under the number nor an AuthCode.plist file keep anything of the code.
    EXPECT_FALSE(defaults().objectForKey(kPhone).isValid());
    EXPECT_FALSE(QFile::exists(docs("AuthCode.plist")));
    // A new account has no nickname yet: its profile opens for editing over the first tab.
    const auto ownProfile = [&]() -> UserInfoViewController* {
        auto* navigation = qobject_cast<uikit::NavigationController*>(
            hub.delegate.tabBarController()->selectedViewController());
        return navigation ? qobject_cast<UserInfoViewController*>(navigation->topViewController())
                          : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return ownProfile() != nullptr; })) << service.log();
    EXPECT_TRUE(mireval::test::screenshotShows(hub.delegate.window(), "hub_signed_up_by_code",
                                               {ownProfile()->tableView()}));
}

TEST_F(MirevalAppDelegateTest, APasswordIsKeptOnlyOnceTheServerAcceptedIt) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    ASSERT_TRUE(service.addAccount(kPhone.toStdString(), "secret1"));
    useService(service, QDateTime::currentDateTime());
    struct Case {
        const char* password;
        bool accepted;
    };
    // The rejected password goes first: after the accepted one the keychain would hold secret1,
    // and the emptiness check right after the login call could not hold.
    for (const Case& c : {Case{"wrong99", false}, Case{"secret1", true}}) {
        SCOPED_TRACE(c.password);
        Hub hub;
        hub.launch();
        hub.delegate.session().setPendingPassword(kPhone, c.password);
        hub.delegate.session().userLoginWithPhoneNumber(kPhone, 0);
        hub.delegate.session().login(serviceAddress(service), QString(), false);
        // Nothing is kept while the login is only on its way.
        EXPECT_TRUE(keychain(kPhone, "Mireval").isEmpty());
        // Waits for any end of the login: online, an alert, or offline.
        ASSERT_TRUE(waitFor([&] {
            return hub.delegate.session().currNetworkStatus() == Session::Online ||
                   !hub.alerts().isEmpty() ||
                   hub.delegate.session().currNetworkStatus() == Session::Offline;
        })) << service.log();
        EXPECT_EQ(hub.delegate.session().currNetworkStatus() == Session::Online, c.accepted);
        EXPECT_EQ(keychain(kPhone, "Mireval"), c.accepted ? QString(c.password) : QString());
        EXPECT_FALSE(defaults().objectForKey(kPhone).isValid());
        // Flushes the defaults to disk so the raw file can be searched.
        defaults().synchronize();
        QFile stored(defaults().path());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // The password does not appear in the defaults file's bytes.
        EXPECT_FALSE(stored.readAll().contains(c.password));
    }
}

TEST_F(MirevalAppDelegateTest, TheUserFolderFollowsTheAccountThatLoggedIn) {
    // Not launched: userLoginWithPhoneNumber alone picks the folder and the store.
    Hub hub;
    const QString plainFolder = docs(kOtherPhone);
    // Named by the plain number, it is followed for that number instead of the hashed name.
    ASSERT_TRUE(QDir().mkpath(plainFolder));  // an older install's folder
    struct Case {
        QString phone;
        QString folder;
    };
    // kPhone logs in first and last, so the row written on its first login is found on its return.
    const Case cases[] = {
        {kPhone, docs(HandPhoneNumber::stringMD5(kPhone))},
        {kOtherPhone, plainFolder},
        {QStringLiteral("13700137000"), docs(HandPhoneNumber::stringMD5("13700137000"))},
        {kPhone, docs(HandPhoneNumber::stringMD5(kPhone))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone.toStdString());
        hub.delegate.session().userLoginWithPhoneNumber(c.phone, 0);
        EXPECT_EQ(hub.delegate.session().folders().path(), c.folder);
        // Each account folder gets the same three subfolders.
        for (const char* sub : {"VoiceFolder", "SourceFolder", "UserInfoFolder"})
            EXPECT_TRUE(QFileInfo(c.folder + "/" + sub).isDir()) << sub;
        // The store is the account's own: a row written now is seen only under this number.
        DBManager& db = DBManager::sharedDBManager();
        std::optional<DBManager::ObjectList> rows;
        std::optional<DBManager::Error> error;
        ASSERT_TRUE(db.findObjectsInEntityWithPredicate(
            "ContactsTable", coredata::Predicate::format("UserJid == %@", {"owner@h"}), rows,
            error));
        const bool seenBefore = !rows->empty();
        // Found only on kPhone's second login; every other case is a first login to its own store.
        EXPECT_EQ(seenBefore, c.phone == kPhone && &c != &cases[0]);
        // Written only when absent, so a row found later can only come from the same account's
        // earlier login.
        if (!seenBefore)
            db.insertNewRecodeToTable("ContactsTable", {{"UserJid", "owner@h"}});
        // Each account's store is a database file inside its folder.
        EXPECT_TRUE(QFile::exists(c.folder + "/mireval.sqlite"));
    }
}

// The folder's name kept in the defaults spares the start a hash; a kept name that is not a
// folder of the account's own shape is not followed.
TEST_F(MirevalAppDelegateTest, TheKeptFolderNameIsFollowedOnlyToAFolderOfTheAccountsShape) {
    Hub hub;
    const QString hashed = HandPhoneNumber::stringMD5(kPhone);
    const QString key = kPhone + "_folder";
    // 32 characters, a folder name of the accepted shape that is not the number's hash.
    const QString elsewhere = QString(32, QChar('e'));
    ASSERT_TRUE(QDir().mkpath(docs(elsewhere)));
    ASSERT_TRUE(QDir().mkpath(docs("outside")));
    struct Case {
        QString kept;
        QString folder;
    };
    const Case cases[] = {
        {QString(), docs(hashed)},                // first login: hashed, then kept
        {hashed, docs(hashed)},                   // kept
        {elsewhere, docs(elsewhere)},             // a kept folder of that shape is trusted
        {"../outside", docs(hashed)},             // not a folder name of the account's shape
        {QString(32, QChar('0')), docs(hashed)},  // its folder is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept.toStdString());
        if (!c.kept.isEmpty())
            defaults().setObject(key, c.kept);
        hub.delegate.session().userLoginWithPhoneNumber(kPhone, 0);
        EXPECT_EQ(hub.delegate.session().folders().path(), c.folder);
        // After each login the defaults keep the name of the folder actually used, so a refused
        // name is replaced by the hashed one.
        EXPECT_EQ(defaults().stringForKey(key), QFileInfo(c.folder).fileName());
    }
}

TEST_F(MirevalAppDelegateTest, ArrivalSignalAndBadgeFollowTheSettings) {
    QTemporaryDir speaker;
    // A file-backed audio device in a temporary folder: each playback changes lastPlaybackPath,
    // which tells whether a sound played.
    auto device = std::make_unique<audio::FileAudioDevice>(QString(), speaker.path());
    audio::FileAudioDevice* output = device.get();
    // Installed as the current device; the end of the test sets it back to null.
    audio::AudioDevice::setCurrent(std::move(device));
    Hub hub;
    hub.launch();
    hub.post({{"NotificationType", 0}});
    int vibrations = 0;
    // Vibrations are counted instead of performed.
    audio::Vibration::setHandler([&] { ++vibrations; });
    // A room the session has joined, used by the last case.
    hub.delegate.session().getJoinLocalRoomJids().insert("room1@rooms");
    struct Case {
        bool message, sound, shock;
        const char* from;
        bool played, vibrated;
        int total;
    };
    // A sound needs messages and sound both on, a vibration messages and shock; a contact's
    // arrival adds one to the total even with messages off, while the joined room's arrival
    // signals but leaves the total at 3.
    const Case cases[] = {
        {true, false, true, "13700137000", false, true, 1},
        {true, true, false, "13700137000", true, false, 2},
        {false, true, true, "13700137000", false, false, 3},
        {true, true, true, "room1@rooms", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        defaults().setObject("MessageValue", c.message);
        defaults().setObject("SoundValue", c.sound);
        defaults().setObject("ShockValue", c.shock);
        const QString before = output->lastPlaybackPath();
        vibrations = 0;
        // Sets the sender whose arrival systemSetting signals.
        hub.delegate.setMsgFormJid(c.from);
        QTest::qWait(0);  // each arrival in a turn of its own
        hub.delegate.systemSetting();
        EXPECT_EQ(output->lastPlaybackPath() != before, c.played);
        EXPECT_EQ(vibrations == 1, c.vibrated);
        EXPECT_EQ(hub.delegate.newMessageTotal(), c.total);
        // The badge, once drawn, shows the same total.
        EXPECT_EQ(hub.shownBadge(), QString::number(c.total));
    }
    // Texts saved together: one signal counts them all.
    hub.delegate.setMsgFormJid("13700137000");
    // Four texts in one call take the total from 3 to 7.
    hub.delegate.systemSetting(4);
    EXPECT_EQ(hub.delegate.newMessageTotal(), 7);
    EXPECT_EQ(hub.shownBadge(), "7");
    // The total read back from the store: contacts and rooms with unread messages.
    DBManager& db = DBManager::sharedDBManager();
    db.insertNewRecodeToTable("ContactsTable", {{"UserJid", "a@h"}, {"NewMessageCount", 2}});
    db.insertNewRecodeToTable("ChatRoomTable", {{"RoomJid", "r@h"}, {"NewMessageCount", 5}});
    // Recounted from the store: 2 unread from the contact plus 5 from the room make 7, replacing
    // the running total.
    hub.delegate.session().updateBadgeNumber();
    EXPECT_EQ(hub.delegate.newMessageTotal(), 7);
    for (const char* entity : {"ContactsTable", "ChatRoomTable"}) {
        std::optional<DBManager::Error> error;
        // An empty predicate deletes every row of the entity.
        db.deleteObjectInEntityWithPredicate(entity, {}, error);
    }
    hub.delegate.session().updateBadgeNumber();
    // With nothing unread the badge is cleared, not set to 0.
    EXPECT_EQ(
        hub.delegate.tabBarController()->viewControllers().value(0)->tabBarItem()->badgeValue(),
        QString());
    // Leaves no device writing into the temporary folder, which goes away when this test ends.
    audio::AudioDevice::setCurrent(nullptr);
}

// Until the user changes them, the settings read as the hub registers them when it is made:
// voice clips are recorded at level 1 (16,000 Hz), not at 8,000 Hz.
TEST_F(MirevalAppDelegateTest, AFreshInstallReadsTheRegisteredSettings) {
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {{"VoiceQualityLevel", 1},
                 {"MessageValue", true},
                 {"SoundValue", false},
                 {"ShockValue", true},
                 {"ExitValue", false}};
    // Cleared first, so the values read back come from the hub's registration.
    for (const auto& c : cases)
        defaults().removeObjectForKey(c.key);
    // Making the hub registers the defaults; no launch is needed.
    Hub hub;
    for (const auto& c : cases)
        EXPECT_EQ(defaults().objectForKey(c.key), c.value) << c.key;
    EXPECT_EQ(
        InputMoreView::formatForQuality(defaults().integerForKey("VoiceQualityLevel")).sampleRate,
        16000);
    defaults().setObject("VoiceQualityLevel", 0);
    EXPECT_EQ(defaults().integerForKey("VoiceQualityLevel"), 0) << "the user's choice wins";
    // Removed again so later tests read the registered level.
    defaults().removeObjectForKey("VoiceQualityLevel");
}

TEST_F(MirevalAppDelegateTest, TheUpdatePageAnnouncesOnlyANumericallyNewerVersion) {
    LocalService service;
    ASSERT_TRUE(service.running()) << service.log();
    struct Case {
        const char* stored;  // null: the entry the launch wrote (the program's own version)
        const char* page;
        const char* force;
        bool shown;
    };
    // 2.10 is newer than 2.9 by number, not by text; 2.9 after 2.10 is older; 2.1.0 counts as
    // equal to 2.1 and is not announced; with no stored entry, 2.2 is announced over the program's
    // own version.
    const Case cases[] = {
        {"2.9", "2.10", "0", true},
        {"2.10", "2.9", "0", false},
        {"2.1", "2.1.0", "1", false},
        {nullptr, "2.2", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        resetHome();
        useService(service, QDateTime::currentDateTime());
        // The service's update page names this version and whether the update is forced.
        ASSERT_TRUE(service.setVersionHint(c.page, c.force, "notes"));
        Hub hub;
        hub.launch();
        // Overwrites the entry the launch wrote, so the page is compared with this stored version.
        if (c.stored != nullptr)
            ASSERT_TRUE(HostCache().storeNewVersion({c.stored, false}));
        bool finished = false;
        // Connected before the sign-up screens start the check, so its end is not missed.
        QObject::connect(&hub.delegate, &MirevalAppDelegate::versionCheckFinished,
                         [&] { finished = true; });
        hub.delegate.wayIn().startWithRegistView();
        ASSERT_TRUE(waitFor([&] { return finished; })) << service.log();
        EXPECT_EQ(hub.delegate.haveNewVersion(), c.shown);
        EXPECT_EQ(hub.alerts().size(), c.shown ? 1 : 0);
        if (c.shown) {
            // The single alert names the page's version.
            EXPECT_TRUE(hub.alerts().value(0).contains(c.page));
            EXPECT_EQ(hub.delegate.mustbBeUpdated(), QString(c.force) == "1");
            // An announced version replaces the stored one.
            EXPECT_EQ(HostCache().newVersion().value_or(HostCache::NewVersion()).version, c.page);
        }
    }
}

TEST_F(MirevalAppDelegateTest, SystemTextsAnnounceANewerVersionOnce) {
    Hub hub;
    hub.launch();
    // The expected notice: the localized upgrade text with 9.0 in its placeholder.
    const QString notice = localized("UpgradeAlertMsg").replace("%@", "9.0");
    struct Case {
        const char* text;
        QString stored;  // what the message writers keep; null drops the text
        bool shown;
    };
    // Plain texts are kept as they are; every update-ios text is dropped, and only the last one,
    // with 1 and version 9.0 after spaced commas, announces a version.
    const Case cases[] = {
        {"short text", "short text", false},
        {"a longer plain text", "a longer plain text", false},
        {"{update-ios:0,2.0}", QString(), false},
        {"{update-ios:10,9.0}", QString(), false},
        {"{update-ios:1}", QString(), false},
        {"{update-ios: 1, 9.0, notes}", notice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hub.delegate.systemMessages(c.text), c.stored);
        EXPECT_EQ(hub.delegate.haveNewVersion(), c.shown);
    }
    // The announcing text asked for a forced update and stored 9.0.
    EXPECT_TRUE(hub.delegate.mustbBeUpdated());
    EXPECT_EQ(HostCache().newVersion().value_or(HostCache::NewVersion()).version, "9.0");
    // One alert for the whole run, from the one announcing text.
    EXPECT_EQ(hub.alerts().size(), 1);
}

int messageStatus() {
    std::optional<DBManager::ObjectList> rows;
    std::optional<DBManager::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate("MessageTabel", {}, rows, error);
    // -1 when the query fails or the table holds other than exactly one row, so a missing or
    // doubled message cannot pass as a status.
    return rows && rows->size() == 1 ? rows->front()->value("MessageStatus").toInt() : -1;
}

TEST_F(MirevalAppDelegateTest, LeavingTheWindowFailsUnsentMessagesOnlyOnceLoggedIn) {
    Hub hub;
    hub.launch();
    int homeExits = 0;
    // Counts each HomeExitNotification; &homeExits also serves as the observer's key for removal
    // at the end.
    foundation::NotificationCenter::defaultCenter().addObserver(
        HomeExitNotification, nullptr, [&](const foundation::Notification&) { ++homeExits; },
        &homeExits);
    // One unsent message, status 0, for the hub to mark.
    DBManager::sharedDBManager().insertNewRecodeToTable("MessageTabel",
                                                        {{"UserJid", "a@h"}, {"MessageStatus", 0}});
    hub.delegate.willResignActive(hub.application);
    EXPECT_EQ(messageStatus(), 0);  // before any login the store is not the hub's to touch

    hub.post({{"NotificationType", 0}});
    // An incoming call during deactivation, to show that losing focus does not end it.
    hub.delegate.session().callState().set(CallStatus::Incoming);
    hub.delegate.willResignActive(hub.application);
    hub.delegate.session().callState().set(CallStatus::Idle);
    // Once logged in, leaving the window marks the unsent message with status 4.
    EXPECT_EQ(messageStatus(), 4);
    // A call is not ended by another window taking the focus, only by quitting.
    EXPECT_EQ(homeExits, 0);
    hub.delegate.session().callState().set(CallStatus::Incoming);
    // Quitting during a call posts HomeExitNotification once.
    hub.delegate.willTerminate(hub.application);
    hub.delegate.session().callState().set(CallStatus::Idle);
    EXPECT_EQ(homeExits, 1);

    hub.application.setApplicationIconBadgeNumber(5);
    hub.delegate.didBecomeActive(hub.application);
    // Becoming active clears the icon's badge count.
    EXPECT_EQ(hub.application.applicationIconBadgeNumber(), 0);
    foundation::NotificationCenter::defaultCenter().removeObserversOf(&homeExits);
}

TEST_F(MirevalAppDelegateTest, AnIncomingTextIsStoredAndCountedOnTheFirstTab) {
    resetHome();
    Hub hub;
    hub.launch();
    // Opens kPhone's folders and store before the login event.
    hub.delegate.session().userLoginWithPhoneNumber(kPhone, 0);
    hub.post({{"NotificationType", 0}});
    ASSERT_NE(hub.delegate.tabBarController(), nullptr);
    // An incoming chat text, type 0, from the other number.
    foundation::NotificationCenter::defaultCenter().post(
        HandleMessageNotification, nullptr,
        {{"UserJid", kOtherPhone + "@h"}, {"MessageText", "hello"}, {"MessageType", 0}});
    // Stored as the single row, with status 5.
    EXPECT_EQ(messageStatus(), 5);
    EXPECT_EQ(hub.delegate.newMessageTotal(), 1);
    // A text after a quiet while is on the badge on the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(hub.firstTab()->badgeValue(), "1");
}

// Arrivals of a backlog read in short turns of the event loop, a commit's signal in each: the
// badge takes a new count at most once a frame (16 ms), not once a turn, and shows the whole
// count as soon as the burst's last frame is over.
TEST_F(MirevalAppDelegateTest, ABurstOfArrivalsChangesTheBadgeAtMostOnceAFrameAndEndsOnItsCount) {
    Hub hub;
    hub.launch();
    hub.post({{"NotificationType", 0}});
    ASSERT_NE(hub.delegate.tabBarController(), nullptr);
    // Arrivals stay silent; the total still counts them.
    defaults().setObject("MessageValue", false);
    hub.delegate.setMsgFormJid("13700137000");
    int badgeChanges = 0;
    QObject::connect(hub.firstTab(), &uikit::TabBarItem::changed, [&] { ++badgeChanges; });
    // 120 turns of 3 arrivals each: the expected total is 360.
    constexpr int kTurns = 120;
    QElapsedTimer reading;
    reading.start();
    for (int turn = 0; turn < kTurns; ++turn) {
        hub.delegate.systemSetting(3);
        QCoreApplication::processEvents();
    }
    // Frames the reading spanned at 16 ms each: 120 turns in 80 ms are 5 frames, allowing at most
    // 7 badge changes.
    const qint64 frames = reading.elapsed() / 16;
    EXPECT_EQ(hub.delegate.newMessageTotal(), 3 * kTurns);
    EXPECT_EQ(hub.shownBadge(), QString::number(3 * kTurns));
    EXPECT_LE(badgeChanges, frames + 2) << kTurns << " turns in " << reading.elapsed() << " ms";
    // At least the change that shows the final count.
    EXPECT_GE(badgeChanges, 1);
}

TEST_F(MirevalAppDelegateTest, NewMessagesAndFriendRequestsShowTheNoticeOverTheWindow) {
    resetHome();
    Hub hub;
    hub.launch();
    StatusBarView* notice = hub.delegate.statusBarView();
    ASSERT_NE(notice, nullptr);
    // Hidden until something arrives.
    EXPECT_TRUE(notice->isHidden());
    hub.delegate.session().userLoginWithPhoneNumber(kPhone, 0);
    hub.post({{"NotificationType", 0}});
    ASSERT_NE(hub.delegate.tabBarController(), nullptr);
    // Away from the conversation list, as the request would show there instead.
    hub.delegate.tabBarController()->setSelectedIndex(1);

    struct Case {
        const char* name;
        const char* notification;
        QVariantMap info;
        const char* text;
    };
    const Case cases[] = {
        // (a text shows on the conversation list instead)
        {"vibration",
         HandleMessageNotification,
         {{"UserJid", kOtherPhone + "@h"}, {"MessageType", 6}},
         "NewMessage"},
        {"friend request",
         HandlerRosterRecvNotification,
         {{"NotifType", 1}, {"jid", "13700137000@h"}},
         "NewFriendRquest"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Hidden again without animation, so each case starts from a hidden notice.
        notice->dismissMessageAlertWithAnimation(false);
        foundation::NotificationCenter::defaultCenter().post(row.notification, nullptr, row.info);
        EXPECT_FALSE(notice->isHidden());
        EXPECT_EQ(notice->messageLable()->text(), localized(row.text));
        // Dismissal is scheduled after the hub's banner time.
        EXPECT_EQ(notice->scheduledDismissal(),
                  std::optional<double>(MirevalAppDelegate::BannerSeconds));
        // Nothing of the window covers it.
        EXPECT_EQ(hub.delegate.window()->subviews().last(), notice);
    }
    // A room text while another conversation is open.
    notice->dismissMessageAlertWithAnimation(false);
    // Another conversation on screen, so a room's text still raises the notice.
    hub.delegate.session().conversationOnScreen().show(kOtherPhone + "@h");
    // Calls the rooms bridge directly, as the core does for a room message.
    hub.delegate.session().bridges().rooms().OnRoomMessage("r1@conference.h", "13700137000", "hi",
                                                           nullptr, 0, 0);
    // Cleared right after the call, the notice having been raised during it.
    hub.delegate.session().conversationOnScreen().clear();
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->messageLable()->text(), localized("NewMessage"));
    EXPECT_TRUE(
        mireval::test::screenshotShows(hub.delegate.window(), "hub_new_message_notice", {notice}));
}

TEST_F(MirevalAppDelegateTest, LogoutShowsTheLoginScreenAndForgetsThePassword) {
    Hub hub;
    hub.launch();
    // A pending password, a login, a user file and an open conversation, all for logout to undo.
    hub.delegate.session().setPendingPassword(kPhone, "secret1");
    hub.delegate.session().userLoginWithPhoneNumber(kPhone, 0);
    hub.post({{"NotificationType", 0}});
    writeUserFile(kPhone);
    hub.delegate.session().conversationOnScreen().show("13700137000@h");
    ASSERT_NE(hub.delegate.tabBarController(), nullptr);

    hub.delegate.session().logout();
    // Logout goes offline, replaces the tab bar with the login screen, deletes the user file and
    // forgets the account folder and the open conversation.
    EXPECT_EQ(hub.delegate.session().currNetworkStatus(), Session::Offline);
    EXPECT_EQ(hub.delegate.tabBarController(), nullptr);
    EXPECT_NE(hub.delegate.wayIn().userLoginViewController(), nullptr);
    EXPECT_FALSE(QFile::exists(docs("UserInfo.plist")));
    EXPECT_TRUE(hub.delegate.session().folders().path().isEmpty());
    EXPECT_TRUE(hub.delegate.session().conversationOnScreen().isEmpty());
    // The next login asks for it again, and no reconnection follows.
    EXPECT_TRUE(keychain(kPhone, "Mireval").isEmpty());
    // With no password kept, loginAgain starts nothing and the status stays offline.
    hub.delegate.session().loginAgain();
    EXPECT_EQ(hub.delegate.session().currNetworkStatus(), Session::Offline);
    // One turn of the loop, so a queued reconnection would have run by now.
    QTest::qWait(0);
    EXPECT_TRUE(
        mireval::test::screenshotShows(hub.delegate.window(), "hub_after_logout",
                                       {hub.delegate.wayIn().userLoginViewController()->view()}));
}

// Notes what the hub's wire still held when a key press reached the watched widget.
class KeyPressWatch : public QObject {
  public:
    explicit KeyPressWatch(const FakeConnection& wire) : wire_(wire) {}
    // Empty until the first key press; later presses do not overwrite it.
    std::optional<size_t> waitingAtKeyPress;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !waitingAtKeyPress)
            waitingAtKeyPress = wire_.waitingBytes();
        // Passes every event on, so the widget still gets the key.
        return QObject::eventFilter(watched, event);
    }

  private:
    // Held by reference: the wire must outlive the watch.
    const FakeConnection& wire_;
};

// Runs what the event loop has ready a number of times: nothing queued stays unrun.
void drainEventLoop() {
    // Twenty rounds also run events posted by handlers in earlier rounds.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
}

// The core the hub drives while it lives.
struct ProcessClient {
    // Replaces the global client the hub drives.
    explicit ProcessClient(IXmppClient& client) { ixmppClient = &client; }
    ~ProcessClient() { ixmppClient = kept; }
    // Initialised before the constructor body runs, so it keeps the earlier global client, which
    // the destructor puts back.
    IXmppClient* const kept = ixmppClient;
};

// The hub (not launched, so no timer ticks) drives a core whose wire hands over one socket
// buffer a read, as TCP does, and whose budget lets a tick read once.
TEST_F(MirevalAppDelegateTest, AFloodIsReadInTicksThatFollowAtOnceWithInputHandledBetween) {
    FakeSession session;
    session.Connect();
    // Each read hands over at most 1024 bytes.
    session.wire()->serveInBuffersOf(1024);
    // A zero budget lets each tick read only once.
    session.client().SetReceiveBudget(std::chrono::microseconds(0));
    // Installed before the hub is made, so the hub drives this fake core.
    ProcessClient processClient(session.client());
    MirevalAppDelegate hub;
    const FakeConnection& wire = *session.wire();

    // Nothing waiting: the tick is the timer's alone.
    hub.session().reader().recvAndSend();
    int reads = wire.recvCalls();
    drainEventLoop();
    // No further reads: a tick that read nothing queues no follow-up.
    EXPECT_EQ(wire.recvCalls(), reads);

    // 100 texts of about 240 bytes each, some 24,000 bytes, about two dozen 1024-byte reads.
    for (int i = 0; i < 100; ++i)
        session.wire()->queueInput(
            "<message type='chat' from='13900000000@mireval.test/mv' to='13800000000@"
            "mireval.test/mv'><body>text " +
            std::to_string(i) + " " + std::string(120, 'x') + "</body></message>");
    QWidget input;
    KeyPressWatch watch(wire);
    input.installEventFilter(&watch);
    // Only the first tick is run by hand; the rest must follow on their own.
    hub.session().reader().recvAndSend();
    // Posted after the first tick, so it is handled between ticks of the flood.
    QCoreApplication::postEvent(&input, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}, "a"));
    // Waits until the wire is empty and the key press has been seen.
    ASSERT_TRUE(waitFor([&] { return wire.waitingBytes() == 0 && watch.waitingAtKeyPress; }));
    // Bytes still waiting when the key was handled show that input ran before the flood was fully
    // read.
    EXPECT_GT(*watch.waitingAtKeyPress, 0U);

    // The tick that finds nothing more, and no other after it.
    ASSERT_TRUE(waitFor([&] { return !hub.session().reader().nextTickQueued(); }));
    reads = wire.recvCalls();
    drainEventLoop();
    EXPECT_EQ(wire.recvCalls(), reads);
}

// A login's steps and the texts kept for the user come one after another: each is read soon
// after the one before it, not at the timer's next tick (the hub is not launched: no timer).
TEST_F(MirevalAppDelegateTest, AfterInputTheNextIsLookedForWithoutWaitingForTheTimer) {
    FakeSession session;
    session.Connect();
    ProcessClient processClient(session.client());
    MirevalAppDelegate hub;
    FakeConnection& wire = *session.wire();
    const auto text = [](const std::string& body) {
        return "<message type='chat' from='13900000000@mireval.test/mv' to='13800000000@"
               "mireval.test/mv'><body>" +
               body + "</body></message>";
    };

    wire.queueInput(text("first"));
    // This one tick reads the first text.
    hub.session().reader().recvAndSend();
    EXPECT_EQ(wire.waitingBytes(), 0U);
    // Arrives with no timer running; only the ticks that follow the first read can pick it up.
    wire.queueInput(text("second"));
    ASSERT_TRUE(waitFor([&] { return wire.waitingBytes() == 0; }));

    // The tick that found nothing ends the quick ones.
    ASSERT_TRUE(waitFor([&] { return !hub.session().reader().nextTickQueued(); }));
    // After the chain ends, draining the loop reads nothing more.
    const int reads = wire.recvCalls();
    drainEventLoop();
    EXPECT_EQ(wire.recvCalls(), reads);
}

// A session over a real loopback socket, with the test as its server. The hub is not launched
// (no timer): once the ticks that follow input have ended, only the watch of the session's
// socket can read what the server sends.
TEST_F(MirevalAppDelegateTest, InputBetweenTicksIsReadAsItArrivesOnTheSessionSocket) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // A zeroed address has port 0, so the system picks a free port, read back below by
    // getsockname.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    CXmppClient core;
    gloox::LogSink logSink;
    // The core connects through a plain TCP client to the listener's port.
    core.SetConnectionFactory([&](gloox::ConnectionDataHandler* handler) {
        return new gloox::ConnectionTCPClient(handler, logSink, "127.0.0.1",
                                              ntohs(address.sin_port));
    });
    core.SetAccount(FakeSession::kDomain, FakeSession::kUser);
    // A session for the fake account, not yet connected.
    core.InstallSession(core.NewLibraryClient(
        gloox::JID(std::string(FakeSession::kUser) + "@" + FakeSession::kDomain + "/mv"),
        "secret"));
    // Installed before the hub, which drives the process's global client.
    ProcessClient processClient(core);
    MirevalAppDelegate hub;
    // No socket exists until connect.
    ASSERT_EQ(core.SessionSocket(), -1);
    ASSERT_TRUE(core.Session()->connect(false));
    // Accepts the core's connection; the listener is closed right after, as one connection is all
    // the test needs.
    const int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(server, 0);
    const auto serve = [server](const std::string& xml) {
        // Each write must send the whole text at once.
        ASSERT_EQ(::write(server, xml.data(), xml.size()), ssize_t(xml.size()));
    };
    const auto unread = [&core] {
        // Stays -1 when ioctl fails; otherwise FIONREAD gives the bytes waiting in the session
        // socket's receive queue.
        int bytes = -1;
        ::ioctl(core.SessionSocket(), FIONREAD, &bytes);
        return bytes;
    };

    // The server's stream header, pumped by hand-run ticks until the session has received
    // something.
    serve(FakeConnection::ServerStreamHeader(FakeSession::kDomain));
    ASSERT_TRUE(waitFor([&] {
        hub.session().reader().recvAndSend();
        return core.Session()->bytesReceived() > 0;
    }));
    // Waits for the quick ticks after input to end; from then on only the socket watch can read.
    ASSERT_TRUE(waitFor([&] { return !hub.session().reader().nextTickQueued(); }));
    EXPECT_GE(core.SessionSocket(), 0);
    // The reader now watches the session's socket.
    EXPECT_EQ(hub.session().reader().watchedSessionSocket(), core.SessionSocket());

    const uint64_t before = core.Session()->bytesReceived();
    serve(
        "<iq type='get' id='between' from='mireval.test'><query xmlns='jabber:iq:version'/>"
        "</iq>");
    // Read with no tick run by hand, so the socket watch did it.
    ASSERT_TRUE(waitFor([&] { return core.Session()->bytesReceived() > before; }));
    // Nothing is left unread in the receive queue.
    EXPECT_EQ(unread(), 0);
    // Reading through the watch left no tick queued.
    EXPECT_FALSE(hub.session().reader().nextTickQueued());

    // The session ended: nothing is watched after the next tick.
    core.Session()->disconnect();
    // One tick after the disconnect notices the closed session.
    hub.session().reader().recvAndSend();
    EXPECT_EQ(core.SessionSocket(), -1);
    EXPECT_EQ(hub.session().reader().watchedSessionSocket(), -1);
    ::close(server);
}

}  // namespace
