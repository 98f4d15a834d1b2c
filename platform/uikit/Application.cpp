#include "platform/uikit/Application.h"

#include <QApplication>
#include <QDesktopServices>

#include "platform/uikit/ApplicationDelegate.h"

namespace uikit {
namespace {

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
    keyWindow_ = window;
    updateTitle();
}

void Application::setApplicationIconBadgeNumber(int number) {
    badgeNumber_ = number < 1 ? 0 : number;
    updateTitle();
}

bool Application::openURL(const QUrl& url) {
    return url.isValid() && QDesktopServices::openUrl(url);
}

void Application::applicationStateChanged(Qt::ApplicationState state) {
    bool active = state == Qt::ApplicationActive;
    if (active == active_ || terminated_) {
        return;
    }
    active_ = active;
    if (active) {
        delegate_->didBecomeActive(*this);
    } else {
        delegate_->willResignActive(*this);
    }
}

void Application::updateTitle() {
    if (keyWindow_) {
        keyWindow_->setWindowTitle(
            badgeNumber_ > 0 ? QStringLiteral("%1 (%2)").arg(title_).arg(badgeNumber_) : title_);
    }
}

}  // namespace uikit
