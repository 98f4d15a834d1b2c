/*
 * Maps Qt's application state onto an ApplicationDelegate. run() asks the delegate to finish
 * launching and then enters the event loop. Qt state changes, and minimising or restoring the key
 * window, go to becomeActive and enterBackground. Those two keep active_, so didBecomeActive and
 * willResignActive are each sent once per change. After aboutToQuit the delegate hears
 * willTerminate once and then no more state changes. The key window's title also shows the badge
 * number.
 */
#include "platform/uikit/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>

#include "platform/uikit/ApplicationDelegate.h"

namespace uikit {
namespace {

// This holds the most recently built Application; the destructor clears it only while it still
// points at that instance.
Application* current = nullptr;

}  // namespace

Application::Application(ApplicationDelegate* delegate, QString title)
    : delegate_(delegate), title_(std::move(title)) {
    current = this;
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &Application::applicationStateChanged);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!terminated_) {
            terminated_ = true;
            delegate_->willTerminate(*this);
        }
    });
}

Application::~Application() {
    if (current == this) {
        current = nullptr;
    }
}

Application* Application::sharedApplication() {
    return current;
}

int Application::run() {
    // If launching fails, run() returns 1 without entering the event loop.
    if (!delegate_->didFinishLaunching(*this)) {
        return 1;
    }
    // A window shown and focused while launching made the program active before anyone listened.
    if (!active_ && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        applicationStateChanged(Qt::ApplicationActive);
    }
    return QApplication::exec();
}

void Application::terminate(int status) {
    QCoreApplication::exit(status);
}

void Application::setKeyWindow(QWidget* window) {
    // Moving the filter means only the current key window's minimise and restore are watched.
    if (keyWindow_)
        keyWindow_->removeEventFilter(this);
    keyWindow_ = window;
    if (keyWindow_)
        keyWindow_->installEventFilter(this);
    updateTitle();
}

void Application::setApplicationIconBadgeNumber(int number) {
    // Any number below 1 clears the badge.
    badgeNumber_ = number < 1 ? 0 : number;
    updateTitle();
}

bool Application::openURL(const QUrl& url) {
    // An invalid URL is never passed to the desktop services.
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keyWindow_ && event->type() == QEvent::WindowStateChange && !terminated_) {
        // A restore counts as activation only while the program is active.
        if (keyWindow_->isMinimized())
            enterBackground();
        else if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            becomeActive();
    }
    return QObject::eventFilter(watched, event);
}

void Application::applicationStateChanged(Qt::ApplicationState state) {
    if (terminated_) {
        return;
    }
    // A desktop program whose window merely lost the focus (Qt::ApplicationInactive) goes on
    // running, sending and receiving: only a minimised or hidden window leaves the foreground.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        enterBackground();
    } else if (state == Qt::ApplicationActive) {
        becomeActive();
    }
}

void Application::enterBackground() {
    if (active_) {
        active_ = false;
        delegate_->willResignActive(*this);
    }
    // didEnterBackground is sent on every call, while willResignActive is sent only when the state
    // actually changes.
    delegate_->didEnterBackground(*this);
}

void Application::becomeActive() {
    if (!active_) {
        active_ = true;
        delegate_->didBecomeActive(*this);
    }
}

void Application::updateTitle() {
    if (keyWindow_) {
        keyWindow_->setWindowTitle(
            badgeNumber_ > 0 ? QStringLiteral("%1 (%2)").arg(title_).arg(badgeNumber_) : title_);
    }
}

}  // namespace uikit
