#include "platform/uikit/Window.h"

#include <QEvent>
#include <QPointer>

namespace uikit {

namespace {

QPointer<Window> theKeyWindow;

}  // namespace

Window::Window(const QRectF& frame) : View(frame) {
    isWindowRoot_ = true;
    setBackgroundColor(Qt::black);
    setAttribute(Qt::WA_NoSystemBackground, false);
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

bool Window::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        emit becameActive();
    } else if (event->type() == QEvent::WindowDeactivate) {
        emit resignedActive();
    }
    return View::event(event);
}

}  // namespace uikit
