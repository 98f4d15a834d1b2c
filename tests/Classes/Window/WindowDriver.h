#pragma once

#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/LocalService.h"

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

// The whole program's window driven as a user drives it, against a local service: a fresh
// documents folder whose server list names the service, the application hub launched in this
// process, and the widgets of the screen on top found by their object names.
class WindowDriver {
  public:
    // How long a step may take on a loaded machine before the test gives up on it.
    static constexpr int StepTimeoutMs = 30000;

    explicit WindowDriver(LocalService& service);
    ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Makes the hub and the application object and launches them (the window shows).
    void launch();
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
    // Waits until the widget named `name` is on screen.
    bool waitForWidget(const QString& name) const;
    // Types `text` key by key into the text field named `name`; false when it is not on screen.
    bool type(const QString& name, const QString& text) const;
    // Clears the text field named `name`.
    bool clear(const QString& name) const;
    // Taps the middle of the widget named `name`; false when it is not on screen or disabled.
    bool tap(const QString& name) const;
    // Taps the right button of the navigation bar on top; false when there is none or it is
    // disabled.
    bool tapRightBarButton() const;

    // The alert on screen, else null.
    uikit::AlertView* alert() const;
    // Waits for an alert and returns "title / message" ("" when none came).
    QString waitForAlert() const;
    // Presses the alert's button `index` (its cancel button when -1); false without an alert.
    bool dismissAlert(int index = -1) const;

    // Waits for an SMS code for `phone` in the service's log other than `previous`.
    std::string waitForSmsCode(const std::string& phone, const std::string& previous = "") const;

    // Saves the window as screenshots/<name>.png.
    void screenshot(const QString& name) const;

  private:
    // Points the process at a new documents folder and binds the user defaults there, as a
    // program started with it finds them.
    void useFreshHome();
    bool covered(QWidget* widget) const;
    uikit::NavigationBar* topNavigationBar() const;
    static bool tapWidget(QWidget* widget);

    LocalService& service_;
    QString home_;
    std::unique_ptr<MirevalAppDelegate> hub_;
    std::unique_ptr<uikit::Application> application_;
};

}  // namespace mireval::test
