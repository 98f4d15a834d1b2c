#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/LocalService.h"

class ImageMessageCell;
class MirevalAppDelegate;

namespace uikit {
class AlertView;
class Application;
class NavigationBar;
class Window;
}  // namespace uikit

#include <ostream>

// Texts in test failures as readable text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mireval::test {

// How a chat or room screen lays out its messages (window coordinates): where its table shows,
// how far it is scrolled, where its last row ends (-1 when it does not show) and where its input
// bar starts.
struct ChatLayout {
    QRect table;
    double scrolled = 0;
    int lastRowEnd = -1;
    int inputBarTop = 0;

    bool operator==(const ChatLayout&) const = default;
};

void PrintTo(const ChatLayout& layout, std::ostream* out);

// The whole program's window driven as a user drives it, against a local service: a documents
// folder whose server list names the service, the application hub launched in this process, and
// the widgets of the screen on top found by their object names. The hub is one per process: a
// second user's window runs in a process of its own (tests/peer/WindowPeerProgram.cpp).
class WindowDriver {
  public:
    // How long a step may take on a loaded machine before the test gives up on it.
    static constexpr int StepTimeoutMs = 30000;

    // A fresh documents folder, removed with the driver, for the service of this test.
    explicit WindowDriver(LocalService& service);
    // The documents folder `home` (made when missing, kept afterwards: a program started again
    // on it finds what it left) for the service at `serviceAddress`, whose log is the file
    // `serviceLog` (where it prints SMS codes) and whose certificate is `serviceCertificate`
    // (copied beside the server list, as scripts/run.sh does).
    WindowDriver(std::string serviceAddress, std::string serviceLog, std::string serviceCertificate,
                 const QString& home);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Makes the hub and the application object and launches them (the window shows). The guide
    // of a first start is paged through and ended, as a user ends it, unless `passGuide` is false.
    void launch(bool passGuide = true);
    // Drags the guide on screen one page on (to the left), resting before letting go, or
    // flicks it when `flick`; false when no guide shows.
    bool swipeGuide(bool flick = false) const;
    // Pages to the guide's last page and taps its finishing button; false when no guide shows.
    bool finishGuide() const;
    // Ends the program: the hub hears willTerminate, then hub and application are deleted.
    void quit();

    MirevalAppDelegate& hub() const { return *hub_; }
    uikit::Window* window() const;
    const QString& home() const { return home_; }

    // Runs the event loop until `condition` holds or `timeoutMs` passed; returns the condition.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = StepTimeoutMs);

    // The widget named `name` that the user sees (shown and not covered), else null.
    QWidget* visibleWidget(const QString& name) const;
    template <typename T>
    T* visible(const QString& name) const {
        return qobject_cast<T*>(visibleWidget(name));
    }
    // Of the widgets named `name` on screen, the one lowest in the window (the newest message of a
    // chat), else null.
    QWidget* lowestVisibleWidget(const QString& name) const;
    // The picture cell of the newest message on screen (its bubble the lowest "chatBubble"),
    // else null.
    ImageMessageCell* lowestPictureCell() const;
    // The lowest picture cell on screen whatever message is newest, else null.
    ImageMessageCell* lowestShownPictureCell() const;
    // Waits until the widget named `name` is on screen.
    bool waitForWidget(const QString& name) const;
    // Types `text` key by key into the text field, search bar or text view named `name` (emoji as
    // an input method commits them); false when it is not on screen.
    bool type(const QString& name, const QString& text) const;
    // Presses the return key in the text field or view named `name`.
    bool pressReturn(const QString& name) const;
    // Types `text` into the search bar on screen.
    bool search(const QString& text) const;
    // Clears the text field named `name`.
    bool clear(const QString& name) const;
    // Taps the middle of the widget named `name`; false when it is not on screen or disabled.
    bool tap(const QString& name) const;
    // Sends the picture file `path` at full size from a chat screen's more panel (its button
    // `moreButton`, then `photoButton`), through the file dialog and the confirmation screen.
    bool sendPicture(const QString& moreButton, const QString& photoButton,
                     const QString& path) const;
    // The widget showing `text` that the user sees (a label, a table's row by its text, a
    // button or navigation bar by its title), else null.
    QWidget* visibleText(const QString& text) const;
    // Waits until a widget showing `text` is on screen.
    bool waitForText(const QString& text) const;
    // Taps the middle of the widget showing `text` once one is on screen; false when none comes
    // within a step's time.
    bool tapText(const QString& text) const;
    // Taps the lowest widget named `name` on screen; false when there is none or it is disabled.
    bool tapLowest(const QString& name) const;
    // Taps `widget` at its middle where its window shows it, as a user's tap lands; false when
    // it is hidden or something else lies over its middle.
    static bool tapWhereShown(QWidget* widget);
    // With the window's real animations, as a user goes: taps the picture of `cell`, waits until
    // the full view has slid in (saved as the screenshot `screenshot`), brings its bars back if
    // they faded, taps its back button and waits until the screen under it has slid back.
    testing::AssertionResult viewPictureAndGoBack(ImageMessageCell* cell,
                                                  const QString& screenshot) const;
    // The layout of the chat or room screen whose table and input bar are named "<prefix>Table"
    // and "<prefix>InputBar"; an empty table rectangle when they do not show.
    ChatLayout chatLayout(const QString& prefix) const;

    // Taps the right button of the navigation bar on top; false when there is none or it is
    // disabled.
    bool tapRightBarButton() const;

    // Taps the back button of the navigation bar on top; false when it shows none.
    bool tapBackButton() const;

    // The alert on screen, else null.
    uikit::AlertView* alert() const;
    // Waits for an alert and returns "title / message" ("" when none came).
    QString waitForAlert() const;
    // Presses the alert's button `index` (its cancel button when -1); false without an alert.
    bool dismissAlert(int index = -1) const;

    // The length of the service's log now, taken before a code is asked for.
    size_t serviceLogMark() const;
    // Waits for an SMS code for `phone` that the service's log holds after `from` (a
    // serviceLogMark) and returns it; "" when none comes within a step's time.
    std::string waitForSmsCode(const std::string& phone, size_t from = 0) const;

    // From the login screen through "短信验证注册" and the number to the code screen; returns the
    // SMS code the service printed for `phone`, or "" with what went wrong in `failure`.
    std::string openCodeScreen(const std::string& phone, QString* failure) const;
    // Signs `phone` up from the login screen with its SMS code, up to the logged-in tab bar, and
    // saves the nickname and sex on the own profile screen that a new account is shown; false
    // with what went wrong in `failure`.
    bool signUp(const std::string& phone, QString* failure) const;
    // Waits for the own profile screen, gives it `nickname` and a sex as their editors would,
    // saves, and waits until the published screen has closed.
    bool completeOwnProfile(const QString& nickname) const;
    // The nickname that signUp saves for `phone`.
    static QString signUpNickname(const std::string& phone);
    // Types the number and password into the login screen and taps "登录"; false when there is
    // no login screen.
    bool logIn(const QString& phone, const QString& password) const;
    // Waits until the tab bar shows, logged in, with no alert over it.
    bool waitForTabBar() const;
    // Waits until the window is no longer logged in (its service went away).
    bool waitForOffline() const;
    // The own name and the network status that the conversation list's header shows ("" and ""
    // when the list is not on screen).
    QString shownOwnName() const;
    QString shownNetworkStatus() const;
    // Waits until the conversation list's header shows the network status `text`.
    bool waitForNetworkStatus(const QString& text) const;

    // Saves the window as screenshots/<prefix><name>.png; the picture must show the window's
    // content, the alert on screen, if any, and each widget named `widgets` (see
    // screenshotShows).
    testing::AssertionResult screenshot(const QString& name, const QStringList& widgets = {}) const;
    // Starts the names of this window's screenshots (telling two users' windows apart).
    void setScreenshotPrefix(const QString& prefix) { screenshotPrefix_ = prefix; }

  private:
    // Taps what shows `text` now; false when nothing does.
    bool tapShownText(const QString& text) const;
    // Points the process at the documents folder `home_` and binds the user defaults there, as
    // a program started with it finds them.
    void useHome();
    bool covered(QWidget* widget) const;
    uikit::NavigationBar* topNavigationBar() const;
    static bool tapWidget(QWidget* widget);

    std::string serviceAddress_;
    std::string serviceLog_;
    std::string serviceCertificate_;
    QString home_;
    bool ownsHome_ = false;
    QString screenshotPrefix_;
    std::unique_ptr<MirevalAppDelegate> hub_;
    std::unique_ptr<uikit::Application> application_;
};

}  // namespace mireval::test
