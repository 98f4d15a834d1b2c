#include "platform/uikit/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace uikit {

namespace {

QPointer<Window> theKeyWindow;

}  // namespace

Window::Window(const QRectF& frame) : View(frame) {
    isWindowRoot_ = true;
    setBackgroundColor(Qt::black);
    setAttribute(Qt::WA_NoSystemBackground, false);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

Window::~Window() = default;

void Window::makeKeyAndVisible() {
    theKeyWindow = this;
    setHidden(false);
    raise();
    activateWindow();
}

Window* Window::keyWindow() {
    return theKeyWindow;
}

void Window::setRootView(View* view) {
    if (view == rootView_) {
        return;
    }
    delete rootView_;
    rootView_ = view;
    if (view == nullptr) {
        return;
    }
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    insertSubviewAtIndex(view, 0);
}

void Window::afterFirstFrame(std::function<void()> action) {
    if (firstFrameOver_) {
        QTimer::singleShot(0, this, std::move(action));
        return;
    }
    afterFirstFrame_.push_back(std::move(action));
    if (!waitingForFirstFrame_) {
        waitingForFirstFrame_ = true;
        QTimer::singleShot(kFirstFrameWaitMs, this, [this] { runAfterFirstFrame(); });
    }
}

void Window::runAfterFirstFrame() {
    if (firstFrameOver_)
        return;
    firstFrameOver_ = true;
    // Each may add more; those go on the loop.
    const std::vector<std::function<void()>> actions = std::exchange(afterFirstFrame_, {});
    for (const auto& action : actions)
        action();
}

void Window::firstPaintSeen() {
    firstPaintSeen_ = true;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
    // After this paint has reached the screen.
    QTimer::singleShot(0, this, [this] { runAfterFirstFrame(); });
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !firstPaintSeen_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        firstPaintSeen();
    }
    return false;
}

bool Window::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !firstPaintSeen_) {
        firstPaintSeen();
    }
    if (event->type() == QEvent::WindowActivate) {
        emit becameActive();
    } else if (event->type() == QEvent::WindowDeactivate) {
        emit resignedActive();
    }
    return View::event(event);
}

}  // namespace uikit
