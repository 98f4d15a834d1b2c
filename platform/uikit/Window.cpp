/*
 * Keeps the key window in a guarded pointer and counts the windows that have not yet painted.
 * afterFirstFrame queues actions until runAfterFirstFrame runs, either after the first paint
 * reported by viewPainted or after the timeout, whichever comes first. Once that has happened,
 * actions are only posted on the event loop.
 */
#include "platform/uikit/Window.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace uikit {

namespace {

// The QPointer reads null once that window is destroyed, so keyWindow returns null rather than a
// deleted window.
QPointer<Window> theKeyWindow;

}  // namespace

Window::Window(const QRectF& frame) : View(frame) {
    isWindowRoot_ = true;
    setBackgroundColor(Qt::black);
    setAttribute(Qt::WA_NoSystemBackground, false);
    // The destructor undoes this only when no paint came, so each window leaves the count once.
    ++windowsAwaitingFirstPaint_;
}

Window::~Window() {
    if (!firstPaintSeen_) {
        --windowsAwaitingFirstPaint_;
    }
}

int Window::windowsAwaitingFirstPaint_ = 0;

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
    // If that view was destroyed already, the QPointer is null and nothing is deleted.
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
        // One timer serves the whole queue; if the first paint runs it earlier, the flag check
        // makes the timer's call do nothing.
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

void Window::viewPainted() {
    if (firstPaintSeen_) {
        return;
    }
    firstPaintSeen_ = true;
    --windowsAwaitingFirstPaint_;
    // After this paint has reached the screen.
    QTimer::singleShot(0, this, [this] { runAfterFirstFrame(); });
}

bool Window::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        emit becameActive();
    } else if (event->type() == QEvent::WindowDeactivate) {
        emit resignedActive();
    }
    return View::event(event);
}

}  // namespace uikit
