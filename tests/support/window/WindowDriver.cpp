/*
 * Drives the program's whole window inside the test process as a user would, finding widgets by
 * object name or shown text and tapping them with synthesized mouse clicks. launch creates the app
 * delegate and application, and quit tears them down; the home folder, server list and certificate
 * are written by useHome before any launch reads them. Lookups skip widgets that are hidden or
 * covered at their middle by an unrelated widget, and every wait polls a condition through
 * QTest::qWaitFor, which keeps the event loop running. Sign-up goes from openCodeScreen through
 * waitForSmsCode, which reads the service log after a mark, to signUp and then completeOwnProfile.
 */
#include "tests/support/window/WindowDriver.h"

#include <QApplication>
#include <QDir>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Account/SplashScorllView.h"
#include "Classes/Account/SplashViewController.h"
#include "Classes/App/ServerList.h"
#include "Classes/App/ServiceCertificate.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Profile/KTPhotoView.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ui/Screenshot.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QTest>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

#include <cstdlib>

namespace mireval::test {

WindowDriver::WindowDriver(LocalService& service)
    : WindowDriver(service.address(), service.logPath(), service.certificatePath(),
                   QString::fromStdString(makeTempFolder("mireval-home"))) {
    // Only this constructor made its own temporary home, so only it removes the home in the
    // destructor.
    ownsHome_ = true;
}

WindowDriver::WindowDriver(std::string serviceAddress, std::string serviceLog,
                           std::string serviceCertificate, const QString& home)
    : serviceAddress_(std::move(serviceAddress)),
      serviceLog_(std::move(serviceLog)),
      serviceCertificate_(std::move(serviceCertificate)),
      home_(home) {
    // The texts and images the program finds beside it in the build folder.
    foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
    // The folder must exist before useHome writes the server list and certificate into it.
    QDir().mkpath(home_);
    useHome();
}

WindowDriver::~WindowDriver() {
    quit();
    if (ownsHome_) {
        removeFolder(home_.toStdString());
    }
}

void WindowDriver::useHome() {
    // The last argument 1 overwrites any earlier value, so each driver points the program at its
    // own home.
    setenv("MIREVAL_HOME", home_.toLocal8Bit().constData(), 1);
    // The defaults bind to the documents folder of their first use: a fresh start binds them anew.
    foundation::UserDefaults::standardUserDefaults() =
        foundation::UserDefaults(foundation::DocumentsFolder::pathFor("UserDefaults.plist"));
    const QString address = QString::fromStdString(serviceAddress_);
    // The same service address fills all three entries of the server list.
    ServerList(home_).save({address, address, address});
    // What scripts/run.sh puts beside the server list: the service's own certificate.
    ServiceCertificate(home_).copyFrom(QString::fromStdString(serviceCertificate_));
}

void WindowDriver::launch(bool passGuide) {
    hub_ = std::make_unique<MirevalAppDelegate>();
    // The application takes a pointer to the hub, so the hub is made first; didFinishLaunching
    // runs only once both exist.
    application_ = std::make_unique<uikit::Application>(hub_.get());
    hub_->didFinishLaunching(*application_);
    if (passGuide && hub_->wayIn().splashView() != nullptr) {
        // EXPECT records a failure but lets the launch return normally.
        EXPECT_TRUE(finishGuide());
    }
}

bool WindowDriver::swipeGuide(bool flick) const {
    SplashViewController* guide = hub_ != nullptr ? hub_->wayIn().splashView() : nullptr;
    if (guide == nullptr || guide->pageView() == nullptr) {
        return false;
    }
    QWidget* pages = guide->pageView();
    const QPoint from(280, 240);
    const QPoint by(-200, 0);
    // A flick moves in 5 ms steps and releases 5 ms later; a slow drag uses QTest's default move
    // delay and holds for 150 ms before releasing.
    const int step = flick ? 5 : -1;
    QTest::mousePress(pages, Qt::LeftButton, {}, from);
    QTest::mouseMove(pages, from + by / 2, step);
    QTest::mouseMove(pages, from + by, step);
    QTest::mouseRelease(pages, Qt::LeftButton, {}, from + by, flick ? 5 : 150);
    // The page settles on its own after the finger lets go.
    const double before = guide->pageView()->contentOffset().x();
    // Waits up to 3 s for the scroll to stop on a 320-pixel page boundary other than the start;
    // swipeGuide returns true whether or not this happens.
    waitFor(
        [&] {
            return !guide->pageView()->isDecelerating() &&
                   std::fmod(guide->pageView()->contentOffset().x(), 320) == 0 &&
                   guide->pageView()->contentOffset().x() != before;
        },
        3000);
    return true;
}

bool WindowDriver::finishGuide() const {
    SplashViewController* guide = hub_ != nullptr ? hub_->wayIn().splashView() : nullptr;
    if (guide == nullptr || guide->pageView() == nullptr) {
        return false;
    }
    // One swipe for each page after the first: three pages take two swipes.
    for (int page = 1; page < guide->pageView()->numberOfPages(); ++page) {
        swipeGuide();
    }
    return waitForWidget("guideFinishButton") && tap("guideFinishButton");
}

void WindowDriver::quit() {
    if (hub_ != nullptr && application_ != nullptr) {
        // willTerminate runs before the client's logout, while the hub still exists.
        hub_->willTerminate(*application_);
        // The one client outlives the hub in this process: its session ends as a program's
        // ends with its process.
        ixmppClient->Logout();
    }
    // The application is released before the hub, so it never holds a pointer to a destroyed hub.
    application_.reset();
    hub_.reset();
}

uikit::Window* WindowDriver::window() const {
    return hub_ != nullptr ? hub_->window() : nullptr;
}

bool WindowDriver::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// A widget is covered when what the window shows at its middle belongs to another widget that
// is not inside it (a screen pushed over it, an alert, a panel).
bool WindowDriver::covered(QWidget* widget) const {
    QWidget* top = widget->window();
    const QPoint middle = widget->mapTo(top, widget->rect().center());
    // childAt finds the deepest widget at that point, in window coordinates.
    QWidget* shown = top->childAt(middle);
    // A label that takes no touches lets childAt find its parent there: that is not covering.
    return shown != nullptr && shown != widget && !widget->isAncestorOf(shown) &&
           !shown->isAncestorOf(widget);
}

QWidget* WindowDriver::visibleWidget(const QString& name) const {
    if (window() == nullptr) {
        return nullptr;
    }
    QWidget* found = nullptr;
    for (QWidget* widget : window()->findChildren<QWidget*>(name)) {
        // With several matches, the last one in findChildren's order wins.
        if (widget->isVisible() && !covered(widget)) {
            found = widget;
        }
    }
    return found;
}

QWidget* WindowDriver::lowestVisibleWidget(const QString& name) const {
    if (window() == nullptr) {
        return nullptr;
    }
    QWidget* found = nullptr;
    int lowest = -1;
    for (QWidget* widget : window()->findChildren<QWidget*>(name)) {
        // The bottom edge in window coordinates; starting at -1, any widget with a bottom at y 0
        // or below it can be chosen.
        const int bottom = widget->mapTo(widget->window(), widget->rect().bottomLeft()).y();
        if (widget->isVisible() && !covered(widget) && bottom > lowest) {
            found = widget;
            lowest = bottom;
        }
    }
    return found;
}

ImageMessageCell* WindowDriver::lowestPictureCell() const {
    QWidget* widget = lowestVisibleWidget("chatBubble");
    // Walks up from the bubble to the ImageMessageCell that contains it; gives null when the
    // bubble is not inside one.
    while (widget != nullptr && qobject_cast<ImageMessageCell*>(widget) == nullptr) {
        widget = widget->parentWidget();
    }
    return qobject_cast<ImageMessageCell*>(widget);
}

ImageMessageCell* WindowDriver::lowestShownPictureCell() const {
    if (window() == nullptr) {
        return nullptr;
    }
    ImageMessageCell* found = nullptr;
    int lowest = -1;
    // Tests each picture cell's own bubble, so bubbles of other message kinds are never
    // considered.
    for (auto* cell : window()->findChildren<ImageMessageCell*>()) {
        QWidget* bubble = cell->imageMessage_Buble();
        const int bottom = bubble->mapTo(bubble->window(), bubble->rect().bottomLeft()).y();
        if (bubble->isVisible() && !covered(bubble) && bottom > lowest) {
            found = cell;
            lowest = bottom;
        }
    }
    return found;
}

bool WindowDriver::tapLowest(const QString& name) const {
    return tapWidget(lowestVisibleWidget(name));
}

bool WindowDriver::waitForWidget(const QString& name) const {
    return waitFor([&] { return visibleWidget(name) != nullptr; });
}

// The text a widget shows the user, where it is one.
static QString shownText(QWidget* widget) {
    // The specific uikit types are tried before the generic QAbstractButton; any other widget
    // shows "" here.
    if (auto* label = qobject_cast<uikit::Label*>(widget)) {
        return label->text();
    }
    if (auto* bar = qobject_cast<uikit::NavigationBar*>(widget)) {
        return bar->shownTitle();
    }
    if (auto* cell = qobject_cast<uikit::TableViewCell*>(widget)) {
        return cell->text();
    }
    if (auto* button = qobject_cast<uikit::Button*>(widget)) {
        return button->currentTitle();
    }
    if (auto* button = qobject_cast<uikit::PanelButton*>(widget)) {
        return button->title();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    return {};
}

QWidget* WindowDriver::visibleText(const QString& text) const {
    if (window() == nullptr) {
        return nullptr;
    }
    QWidget* found = nullptr;
    for (QWidget* widget : window()->findChildren<QWidget*>()) {
        // Scans every child of the window; the last visible, uncovered match wins.
        if (widget->isVisible() && shownText(widget) == text && !covered(widget)) {
            found = widget;
        }
    }
    return found;
}

bool WindowDriver::waitForText(const QString& text) const {
    return waitFor([&] { return visibleText(text) != nullptr; });
}

// What a test waits for has often just been stored: the screens draw it on a later turn of
// the event loop (a list at most once a frame), so the tap waits for the text to show.
bool WindowDriver::tapText(const QString& text) const {
    bool tapped = false;
    // The assignment keeps the result of the last attempt, so a time-out returns false.
    waitFor([&] { return tapped = tapShownText(text); });
    return tapped;
}

bool WindowDriver::tapShownText(const QString& text) const {
    if (QWidget* shown = visibleText(text))
        return tapWidget(shown);
    // The tab bar draws its items itself: a tab is tapped where its title stands.
    if (window() == nullptr)
        return false;
    for (auto* bar : window()->findChildren<uikit::TabBar*>()) {
        const QList<uikit::TabBarItem*> items = bar->items();
        for (int index = 0; index < items.size(); ++index) {
            if (bar->isVisible() && items[index]->title() == text) {
                // itemRect is a floating rectangle; its centre is converted to a point on the bar
                // itself.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(index).center().toPoint());
                return true;
            }
        }
    }
    return false;
}

// The Qt editor that takes the keys of a text field, a search bar or a text view.
static QWidget* editorOf(QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    // Tried in order: a uikit TextField's line edit, the widget itself as an editor, its first
    // QLineEdit descendant, and then its first QPlainTextEdit or null.
    if (auto* field = qobject_cast<uikit::TextField*>(widget)) {
        return field->lineEdit();
    }
    if (qobject_cast<QLineEdit*>(widget) != nullptr ||
        qobject_cast<QPlainTextEdit*>(widget) != nullptr) {
        return widget;
    }
    if (auto* line = widget->findChild<QLineEdit*>()) {
        return line;
    }
    return widget->findChild<QPlainTextEdit*>();
}

// Types `text` into `editor`: a key for each ASCII character, and anything else (Chinese,
// emoji) committed as an input method commits it.
static void typeInto(QWidget* editor, const QString& text) {
    // Focus comes first, so the key clicks and input-method commits land in this editor.
    editor->setFocus();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 128) {
            QTest::keyClick(editor, static_cast<char>(text[i].unicode()));
            continue;
        }
        // A surrogate pair is committed as one two-unit string, so "a😀" gives a key click and then
        // a single commit; a high surrogate at the very end is committed alone.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QInputMethodEvent commit;
        commit.setCommitString(text.mid(i, length));
        QApplication::sendEvent(editor, &commit);
        i += length - 1;
    }
}

bool WindowDriver::type(const QString& name, const QString& text) const {
    QWidget* editor = editorOf(visibleWidget(name));
    if (editor == nullptr) {
        return false;
    }
    typeInto(editor, text);
    return true;
}

bool WindowDriver::pressReturn(const QString& name) const {
    QWidget* editor = editorOf(visibleWidget(name));
    if (editor == nullptr) {
        return false;
    }
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

bool WindowDriver::search(const QString& text) const {
    if (window() == nullptr) {
        return false;
    }
    for (auto* bar : window()->findChildren<uikit::SearchBar*>()) {
        // The first visible search bar whose field is uncovered is tapped to focus it and then
        // typed into; success is reported without checking the typed text.
        if (bar->isVisible() && !covered(bar->field())) {
            tapWidget(bar->field());
            typeInto(bar->field(), text);
            return true;
        }
    }
    return false;
}

bool WindowDriver::clear(const QString& name) const {
    auto* field = visible<uikit::TextField>(name);
    if (field == nullptr) {
        return false;
    }
    // Select-all followed by one backspace; the result says whether the field ended up empty.
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    return field->text().isEmpty();
}

bool WindowDriver::tapWidget(QWidget* widget) {
    auto* control = qobject_cast<uikit::Control*>(widget);
    // Only a disabled uikit::Control is refused; other widgets are clicked whether or not they are
    // enabled.
    if (widget == nullptr || (control != nullptr && !control->isEnabled())) {
        return false;
    }
    // Clicks the centre in the widget's own coordinates, even when something covers it;
    // tapWhereShown is the variant that respects covering.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return true;
}

bool WindowDriver::tapWhereShown(QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) {
        return false;
    }
    QWidget* window = widget->window();
    const QPoint middle = widget->mapTo(window, widget->rect().center());
    QWidget* shown = window->childAt(middle);
    // Refuses when nothing is at the middle or when an unrelated widget covers it; otherwise the
    // click goes to the deepest widget there, where a finger would land.
    if (shown != widget && !widget->isAncestorOf(shown)) {
        return false;
    }
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->mapFrom(window, middle));
    return true;
}

bool WindowDriver::tap(const QString& name) const {
    return tapWidget(visibleWidget(name));
}

uikit::NavigationBar* WindowDriver::topNavigationBar() const {
    if (window() == nullptr) {
        return nullptr;
    }
    uikit::NavigationBar* found = nullptr;
    for (auto* bar : window()->findChildren<uikit::NavigationBar*>()) {
        if (bar->isVisible() && !covered(bar)) {
            found = bar;
        }
    }
    return found;
}

bool WindowDriver::tapRightBarButton() const {
    uikit::NavigationBar* bar = topNavigationBar();
    uikit::BarButtonItem* item = bar != nullptr && bar->topItem() != nullptr
                                     ? bar->topItem()->rightBarButtonItem()
                                     : nullptr;
    // An absent or disabled right item returns false without a click.
    if (item == nullptr || !item->isEnabled()) {
        return false;
    }
    // A custom view stands in the bar as itself; otherwise the bar draws the item's button.
    return tapWidget(item->customView() != nullptr ? item->customView() : bar->rightButton());
}

// GoogleTest calls PrintTo to print a ChatLayout in assertion messages.
void PrintTo(const ChatLayout& layout, std::ostream* out) {
    const QRect& table = layout.table;
    *out << "table at " << table.x() << "," << table.y() << " " << table.width() << "x"
         << table.height() << " scrolled to " << layout.scrolled << ", last row ends at "
         << layout.lastRowEnd << ", input bar starts at " << layout.inputBarTop;
}

testing::AssertionResult WindowDriver::viewPictureAndGoBack(ImageMessageCell* cell,
                                                            const QString& screenshot) const {
    uikit::NavigationController* navigation = hub().dialogueList()->navigationController();
    // A QPointer to the screen beneath the picture, so its deletion can be seen while waiting.
    QPointer<uikit::ViewController> under = navigation->topViewController();
    if (cell == nullptr || under == nullptr) {
        return testing::AssertionFailure() << "no picture shows";
    }
    const bool instant = uikit::Animation::isInstant();
    // Animations are turned on, so the real slide-in and slide-out are exercised; the scope guard
    // restores the earlier setting on every return.
    uikit::Animation::setInstant(false);
    const auto restore = qScopeGuard([instant] { uikit::Animation::setInstant(instant); });
    if (!tapWhereShown(cell->imageMessage_Buble())) {
        return testing::AssertionFailure() << "the picture is covered";
    }
    QPointer<PhotoScrollViewController> browser;
    if (!waitFor([&] {
            browser = qobject_cast<PhotoScrollViewController*>(navigation->topViewController());
            // The picture view is on top and the screen beneath it has stopped showing.
            return browser && under && !under->view()->isVisible();
        })) {
        return testing::AssertionFailure() << "the full view did not slide in";
    }
    if (testing::AssertionResult saved = this->screenshot(screenshot); !saved) {
        return saved;
    }
    // When the bars are hidden, tapping the current photo has to bring them back before the back
    // button can be reached.
    if (browser->isChromeHidden() && (!tapWhereShown(browser->photoView(browser->currentIndex())) ||
                                      !waitFor([&] { return !browser->isChromeHidden(); }))) {
        return testing::AssertionFailure() << "a tap does not bring the bars back";
    }
    if (!tapWhereShown(navigation->navigationBar()->backButton())) {
        return testing::AssertionFailure() << "the back button is covered";
    }
    if (!waitFor([&] {
            // The picture view is destroyed once popped, and the earlier screen is on top again.
            return browser.isNull() && under && navigation->topViewController() == under;
        })) {
        return testing::AssertionFailure() << "the full view did not slide out";
    }
    return testing::AssertionSuccess();
}

ChatLayout WindowDriver::chatLayout(const QString& prefix) const {
    auto* table = visible<uikit::TableView>(prefix + "Table");
    QWidget* bar = visibleWidget(prefix + "InputBar");
    if (table == nullptr || bar == nullptr) {
        // An empty layout when either the table or the input bar is not on screen.
        return {};
    }
    const auto inWindow = [](QWidget* widget) {
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    };
    // lastRowEnd stays -1 unless the table's last row has a visible cell.
    ChatLayout layout{inWindow(table), table->contentOffset().y(), -1, inWindow(bar).y()};
    const int rows = table->numberOfRowsInSection(0);
    // The index path is {section 0, last row}.
    uikit::TableViewCell* last = rows > 0 ? table->cellForRow({0, rows - 1}) : nullptr;
    if (last != nullptr && last->isVisible()) {
        const QRect shown = inWindow(last);
        // y + height is one past the row's last pixel row, which lets it be compared directly with
        // inputBarTop.
        layout.lastRowEnd = shown.y() + shown.height();
    }
    return layout;
}

bool WindowDriver::tapBackButton() const {
    uikit::NavigationBar* bar = topNavigationBar();
    return bar != nullptr && bar->backButton() != nullptr && bar->backButton()->isVisible() &&
           tapWidget(bar->backButton());
}

uikit::AlertView* WindowDriver::alert() const {
    if (window() == nullptr) {
        return nullptr;
    }
    for (auto* shown : window()->findChildren<uikit::AlertView*>()) {
        // The first showing alert among the window's children is returned.
        if (shown->isShowing()) {
            return shown;
        }
    }
    return nullptr;
}

QString WindowDriver::waitForAlert() const {
    if (!waitFor([&] { return alert() != nullptr; })) {
        return {};
    }
    // alert() is looked up again for the text, joined as "title / message".
    return alert()->title() + " / " + alert()->message();
}

bool WindowDriver::dismissAlert(int index) const {
    uikit::AlertView* shown = alert();
    if (shown == nullptr) {
        return false;
    }
    // A negative index presses the cancel button.
    const int pressed = index < 0 ? shown->cancelButtonIndex() : index;
    // Watched through a QPointer, because the alert may be deleted once dismissed.
    QPointer<uikit::AlertView> watched = shown;
    if (!tapWidget(shown->buttonAtIndex(pressed))) {
        return false;
    }
    return waitFor([&] { return watched.isNull() || !watched->isShowing(); });
}

size_t WindowDriver::serviceLogMark() const {
    // The mark is the log's byte length now; later searches read only what follows it.
    return readTextFile(serviceLog_).size();
}

// A new code may repeat the one before it (one time in 10,000): what tells it is where it stands
// in the log.
std::string WindowDriver::waitForSmsCode(const std::string& phone, size_t from) const {
    std::string code;
    waitFor([&] {
        const std::string log = readTextFile(serviceLog_);
        // std::min keeps substr from throwing when the log is shorter than `from`.
        code = LocalService::smsCodeIn(log.substr(std::min(from, log.size())), phone);
        return !code.empty();
    });
    return code;
}

std::string WindowDriver::openCodeScreen(const std::string& phone, QString* failure) const {
    // The mark is taken before the code is requested, so a code sent earlier to the same phone is
    // not picked up.
    const size_t logMark = serviceLogMark();
    if (!waitForWidget("registBySmsButton") || !tap("registBySmsButton") ||
        !waitForWidget("userPhoneNumber") ||
        !type("userPhoneNumber", QString::fromStdString(phone))) {
        *failure = "no sign-up screen";
        return {};
    }
    screenshot("sign-up-number");
    if (!tapRightBarButton()) {
        *failure = "\"下一步\" is not enabled";
        return {};
    }
    // This first wait ends on either outcome; after an alert, the wait for the code field below
    // runs until it times out unless the field still appears, and the failure then carries the
    // alert's text.
    waitFor([&] { return visibleWidget("authCodeText") != nullptr || alert() != nullptr; });
    if (!waitForWidget("authCodeText")) {
        *failure = "no code screen: " + waitForAlert();
        return {};
    }
    const std::string code = waitForSmsCode(phone, logMark);
    if (code.empty()) {
        *failure = "no SMS code in the service's log";
    }
    return code;
}

bool WindowDriver::signUp(const std::string& phone, QString* failure) const {
    const std::string code = openCodeScreen(phone, failure);
    if (code.empty()) {
        return false;
    }
    // The code is typed, and the right bar button submits it.
    if (!type("authCodeText", QString::fromStdString(code)) || !tapRightBarButton()) {
        *failure = "the code screen takes no code";
        return false;
    }
    if (!waitForTabBar()) {
        *failure = "no tab bar after the code: " + (alert() != nullptr ? waitForAlert() : "");
        return false;
    }
    if (!completeOwnProfile(signUpNickname(phone))) {
        *failure = "no own profile screen after signing up, or it was not published";
        return false;
    }
    return true;
}

QString WindowDriver::signUpNickname(const std::string& phone) {
    // Takes the last four characters of the phone: "5550001234" gives "User1234".
    return QStringLiteral("User") + QString::fromStdString(phone).right(4);
}

bool WindowDriver::completeOwnProfile(const QString& nickname) const {
    // The profile screen counts as open only while it is on top of the selected tab's navigation
    // stack.
    const auto profile = [&]() -> UserInfoViewController* {
        uikit::TabBarController* tabs = hub_ != nullptr ? hub_->tabBarController() : nullptr;
        auto* navigation =
            tabs ? qobject_cast<uikit::NavigationController*>(tabs->selectedViewController())
                 : nullptr;
        return navigation ? qobject_cast<UserInfoViewController*>(navigation->topViewController())
                          : nullptr;
    };
    if (!waitFor([&] { return profile() != nullptr; }))
        return false;
    UserInfoViewController* screen = profile();
    screen->SaveData(nickname, 1);
    CustemSectionAndRowTableView sexChoice;
    screen->selectRowAtIndexPath(sexChoice, {0, 0});
    screen->editDone();
    // Done when the profile screen leaves the top of that stack.
    return waitFor([&] { return profile() == nullptr; });
}

bool WindowDriver::logIn(const QString& phone, const QString& password) const {
    if (!waitForWidget("usernameField")) {
        return false;
    }
    // Existing text is cleared first; clear's result is not checked.
    clear("usernameField");
    clear("passwordField");
    return type("usernameField", phone) && type("passwordField", password) && tapRightBarButton();
}

bool WindowDriver::waitForTabBar() const {
    return waitFor([&] {
        uikit::TabBarController* tabs = hub_ != nullptr ? hub_->tabBarController() : nullptr;
        // Needs the tab bar loaded and visible, an online session, and no alert showing.
        return tabs != nullptr && tabs->isViewLoaded() && tabs->view()->isVisible() &&
               hub_->session().currNetworkStatus() == Session::Online && alert() == nullptr;
    });
}

bool WindowDriver::waitForOffline() const {
    return waitFor(
        [&] { return hub_ != nullptr && hub_->session().currNetworkStatus() != Session::Online; });
}

// The conversation list's header labels sit in the navigation bar's title view.
static QString shownLabel(DialogueViewController* list,
                          uikit::Label* (DialogueViewController::*label)() const) {
    // The pointer to member picks which label to read; "" when the list is absent, not loaded or
    // hidden, or the label is missing or hidden.
    return list != nullptr && list->isViewLoaded() && list->view()->isVisible() &&
                   (list->*label)() != nullptr && (list->*label)()->isVisible()
               ? (list->*label)()->text()
               : QString();
}

QString WindowDriver::shownOwnName() const {
    return shownLabel(hub_ ? hub_->dialogueList() : nullptr, &DialogueViewController::nameLabel);
}

QString WindowDriver::shownNetworkStatus() const {
    return shownLabel(hub_ ? hub_->dialogueList() : nullptr, &DialogueViewController::statusLabel);
}

bool WindowDriver::waitForNetworkStatus(const QString& text) const {
    return waitFor([&] { return shownNetworkStatus() == text; });
}

testing::AssertionResult WindowDriver::screenshot(const QString& name,
                                                  const QStringList& widgets) const {
    if (window() == nullptr)
        return testing::AssertionFailure() << "no window for " << name.toStdString();
    // Pending events are processed, so recent changes are painted before the capture.
    QApplication::processEvents();
    std::vector<const QWidget*> shown;
    // A showing alert is always among the widgets the screenshot must show.
    if (uikit::AlertView* shownAlert = alert())
        shown.push_back(shownAlert);
    for (const QString& widget : widgets) {
        QWidget* found = visibleWidget(widget);
        if (found == nullptr)
            return testing::AssertionFailure() << widget.toStdString() << " is not on screen";
        shown.push_back(found);
    }
    return screenshotShows(window(), screenshotPrefix_ + name, shown);
}

bool WindowDriver::sendPicture(const QString& moreButton, const QString& photoButton,
                               const QString& path) const {
    // The more button is tapped only when the photo button is not already visible.
    if (visibleWidget(photoButton) == nullptr && (!tap(moreButton) || !waitForWidget(photoButton)))
        return false;
    if (!tap(photoButton))
        return false;
    QFileDialog* dialog = nullptr;
    if (!waitFor([&] {
            // Searches every widget of the application, because the file dialog is not among the
            // window's children.
            for (QWidget* widget : QApplication::allWidgets())
                if ((dialog = qobject_cast<QFileDialog*>(widget)) != nullptr && dialog->isVisible())
                    return true;
            return false;
        }))
        return false;
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    uikit::View* full = nullptr;
    if (!waitFor([&] {
            // The send screen's full-size button is found by its tag and clicked at its centre.
            full = window()->viewWithTag(SendImageController::OrigButtonTag);
            return full != nullptr && full->isVisible();
        }))
        return false;
    QTest::mouseClick(full, Qt::LeftButton, {}, full->rect().center());
    return true;
}

}  // namespace mireval::test
