/*
 * Owns the one edit-menu bubble of the application. Showing finds the outermost view above the
 * target view, builds a MenuView on it, routes item presses to itemPressed and installs an
 * application-wide event filter. Hiding removes the filter, schedules the bubble for deletion and
 * posts the notice. eventFilter hides the menu on any press outside the bubble.
 */
#include "platform/uikit/MenuController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/MenuView.h"

#include <QApplication>
#include <QMouseEvent>

namespace uikit {

const QString MenuController::DidHideMenuNotification =
    QStringLiteral("MenuControllerDidHideMenuNotification");

MenuController& MenuController::shared() {
    static auto* controller = new MenuController();
    return *controller;
}

MenuController::MenuController() : QObject(QApplication::instance()) {}

void MenuController::setMenuItems(const QList<MenuItem>& items) {
    items_ = items;
}

void MenuController::setTargetRect(const QRectF& rect, View* view) {
    target_ = rect;
    targetView_ = view;
}

void MenuController::setMenuVisible(bool visible) {
    if (!visible) {
        // Hiding while nothing is shown posts nothing.
        if (menu_ != nullptr) {
            qApp->removeEventFilter(this);
            menu_->deleteLater();
            menu_ = nullptr;
            foundation::NotificationCenter::defaultCenter().post(DidHideMenuNotification, this);
        }
        return;
    }
    // Showing while already shown keeps the current bubble, so new items or a new target take
    // effect only after a hide.
    if (targetView_ == nullptr || items_.isEmpty() || menu_ != nullptr) {
        return;
    }
    // The bubble lies over everything else of the window: on its outermost view.
    View* root = targetView_;
    while (root->superview() != nullptr) {
        root = root->superview();
    }
    menu_ = new MenuView(root);
    QStringList titles;
    for (const MenuItem& item : items_) {
        titles << item.title;
    }
    menu_->setTitles(titles);
    // The target is converted into the root's coordinates because the bubble is the root's child.
    menu_->pointAt(targetView_->convertRectToView(target_, root));
    menu_->setOnItemPressed([this](int index) { itemPressed(index); });
    menu_->raise();
    qApp->installEventFilter(this);
}

bool MenuController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && menu_ != nullptr) {
        auto* widget = qobject_cast<QWidget*>(watched);
        bool onMenu = widget != nullptr && (widget == menu_ || menu_->isAncestorOf(widget));
        // Presses on objects that are not widgets are ignored; presses on the bubble or its
        // children leave it open so its own release can choose an item.
        if (widget != nullptr && !onMenu) {
            setMenuVisible(false);
        }
    }
    // The press is never consumed: it still reaches its widget after hiding the menu.
    return QObject::eventFilter(watched, event);
}

void MenuController::itemPressed(int index) {
    // An index out of range gives a default MenuItem whose empty action is skipped. The menu is
    // hidden, and its notice posted, before the action runs.
    std::function<void()> action = items_.value(index).action;
    setMenuVisible(false);
    if (action) {
        action();
    }
}

}  // namespace uikit
