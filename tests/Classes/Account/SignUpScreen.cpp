/*
 * Builds the sign-up harness. The constructor points the main bundle at the first resource folder
 * holding Localizable.plist, freezes the clock on `now`, clears the saved keys and host cache file
 * from earlier runs, and sets the application version. Setup helpers such as setLatestRequest,
 * storeAuthCode and storeNewVersion write their state before show() creates the screen, and the
 * other helpers then drive it through its Next button and the showing alert. OpenedUrls registers
 * a QTextBrowser as the desktop's handler for one scheme and records each URL handed to it until
 * destroyed.
 */
#include "tests/Classes/Account/SignUpScreen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "Classes/Support/HostCache.h"
#include "Classes/Support/KeychainUtils.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"

namespace mireval::test {

namespace {

// The first resource folder that holds the localisation table (the build's, then the sources').
QString resourceFolder() {
    // The order of resourceFolders decides which folder wins when more than one holds the table.
    for (const QString& folder : uikit::Image::resourceFolders()) {
        if (QFile::exists(folder + QStringLiteral("/Localizable.plist"))) {
            return folder;
        }
    }
    return {};
}

}  // namespace

void RecordingSignUpDelegate::authPhoneNumber(const QString& phone, const QString& authCode,
                                              bool needGetAuthCode) {
    calls.append(
        QStringLiteral("auth %1 %2 %3")
            .arg(phone, authCode, needGetAuthCode ? QStringLiteral("YES") : QStringLiteral("NO")));
}

void RecordingSignUpDelegate::bindingTheNumber(const QString& phone, const QString& authCode) {
    calls.append(QStringLiteral("bind %1 %2").arg(phone, authCode));
}

// `now` stays at noon UTC on a fixed day until advanceClock moves it.
SignUpScreen::SignUpScreen() : now(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)) {
    foundation::Bundle::mainBundle().setResourcePath(resourceFolder());
    // The source reads `now` on every call, so advanceClock changes what the screen sees.
    foundation::Clock::setSource([this] { return now; });
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    // Removes these four saved keys so values written by an earlier test do not carry over into
    // this one.
    for (const char* key : {"GetAuthCodeTime", "CountDownTime", "SelfPhoneNumber", "CurrentView"}) {
        defaults.removeObjectForKey(QString::fromLatin1(key));
    }
    // Deletes the host cache file that storeNewVersion writes, so no version hint is left over.
    QFile::remove(foundation::DocumentsFolder::pathFor(QString::fromLatin1(HostCache::FileName)));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    window.setBackgroundColor(Qt::white);
}

IXmppClient& StubAccountHost::client() const {
    return *ixmppClient;
}

SignUpScreen::~SignUpScreen() {
    // The clock source captures this object, so it is unhooked before `now` goes away.
    foundation::Clock::setSource({});
}

// Stores the count under GetAuthCodeTime and the time under CountDownTime. For example,
// setLatestRequest(3, 60) records a third request one minute before `now`.
void SignUpScreen::setLatestRequest(int count, qint64 secondsAgo) {
    foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("GetAuthCodeTime"), count);
    defaults.setObject(QStringLiteral("CountDownTime"), now.addSecs(-secondsAgo));
}

void SignUpScreen::storeAuthCode(const QString& phone, const QString& code) {
    std::optional<int> error;
    KeychainUtils::storeUsername(
        phone, code, QString::fromLatin1(loginViewController::AuthCodeService), true, error);
}

void SignUpScreen::storeNewVersion(const QString& version, bool mandatory) {
    HostCache().storeNewVersion({version, mandatory});
}

void SignUpScreen::show() {
    // `screen` and `navigation` are QPointers, so they read null if Qt deletes the objects; the
    // navigation is parented to the window.
    screen = new loginViewController(host);
    screen->setDelegate(&delegate);
    navigation = new uikit::NavigationController(screen, &window);
    navigation->showInHost(&window);
    window.makeKeyAndVisible();
}

void SignUpScreen::typePhoneNumber(const QString& text) {
    // Sends key events rather than setting the text, so the field's edit handlers run as they do
    // for a user.
    QTest::keyClicks(screen->userPhoneNumber()->lineEdit(), text);
}

void SignUpScreen::pressNext() {
    screen->navigationItem()->rightBarButtonItem()->trigger();
}

bool SignUpScreen::nextEnabled() {
    return screen->navigationItem()->rightBarButtonItem()->isEnabled();
}

uikit::AlertView* SignUpScreen::alert() const {
    // Returns the first alert child of the window that is showing, skipping any that exist but are
    // hidden.
    for (uikit::AlertView* shown : window.findChildren<uikit::AlertView*>()) {
        if (shown->isShowing()) {
            return shown;
        }
    }
    return nullptr;
}

void SignUpScreen::pressAlertButton(int index) {
    // Expects an alert to be showing; alert() returns null otherwise.
    QTest::mouseClick(alert()->buttonAtIndex(index), Qt::LeftButton);
}

OpenedUrls::OpenedUrls(const QString& scheme) : scheme_(scheme) {
    // The desktop calls setSource with the URL, which emits sourceChanged and appends the URL to
    // `urls`.
    QObject::connect(&handler_, &QTextBrowser::sourceChanged,
                     [this](const QUrl& url) { urls.append(url); });
    QDesktopServices::setUrlHandler(scheme_, &handler_, "setSource");
}

OpenedUrls::~OpenedUrls() {
    // Unregisters the scheme so later URLs are not sent to this handler after it is destroyed.
    QDesktopServices::unsetUrlHandler(scheme_);
}

}  // namespace mireval::test
