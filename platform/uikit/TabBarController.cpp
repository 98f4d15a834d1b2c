/*
 * Builds a root view split into a content area and a tab bar along its bottom edge, and keeps the
 * view of one child controller at a time in the content area. setViewControllers adopts the
 * children, hands their tabBarItems to the bar and selects the first one. setSelectedIndex swaps
 * the shown view. Presses on the bar arrive through itemPressed, which may pop a navigation
 * controller, may ask shouldSelect_, and then selects. While this controller is appearing, the
 * child that leaves and the child that arrives get appearance transitions, and most entry points
 * call view() first so that loadView has created tabBar_ and content_.
 */
#include "platform/uikit/TabBarController.h"

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/View.h"

namespace uikit {

TabBarController::TabBarController(QObject* parent) : ViewController(parent) {}

void TabBarController::loadView() {
    auto* root = new View(QRectF(0, 0, 320, 460));
    root->setBackgroundColor(Qt::black);
    // The root starts at 320 by 460. The masks keep the bar pinned to the bottom at its fixed
    // height and let the content area take whatever height is left when the root is resized.
    content_ = new View(QRectF(0, 0, 320, 460 - TabBar::kHeight), root);
    content_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The bar's top is 460 - 49 = 411, directly under the content area.
    tabBar_ = new TabBar(QRectF(0, 460 - TabBar::kHeight, 320, TabBar::kHeight), root);
    tabBar_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    connect(tabBar_, &TabBar::itemPressed, this, &TabBarController::itemPressed);
    setView(root);
}

TabBar* TabBarController::tabBar() {
    // view() loads the view on first use, so tabBar_ is set before it is returned.
    view();
    return tabBar_;
}

void TabBarController::setViewControllers(const QList<ViewController*>& controllers) {
    view();
    bool onScreen = isAppearing();
    ViewController* old = selectedViewController();
    // The old selection is told it disappears only when it is dropped from the new list and this
    // controller is on screen.
    if (onScreen && old != nullptr && !controllers.contains(old)) {
        old->beginAppearanceTransition(false, false);
        old->endAppearanceTransition();
    }
    if (old != nullptr && old->isViewLoaded() && !controllers.contains(old)) {
        old->view()->removeFromSuperview();
    }
    // Children that the new list does not keep are deleted later. A QPointer entry is null once
    // its child has been destroyed, hence the check.
    for (const QPointer<ViewController>& controller : controllers_) {
        if (controller != nullptr && !controllers.contains(controller.data())) {
            controller->deleteLater();
        }
    }
    controllers_.clear();
    QList<TabBarItem*> items;
    for (ViewController* controller : controllers) {
        adoptChild(controller);
        controllers_.append(controller);
        items.append(controller->tabBarItem());
    }
    tabBar_->setItems(items);
    // The selection goes back to the first child even when the old selected child is still in the
    // list. An empty list gives -1.
    selectedIndex_ = controllers_.isEmpty() ? -1 : 0;
    tabBar_->setSelectedIndex(selectedIndex_);
    showSelected();
    ViewController* shown = selectedViewController();
    // The child now shown is told it appears only when it differs from the one shown before, so a
    // kept child at index 0 gets no appear calls.
    if (onScreen && shown != nullptr && shown != old) {
        shown->beginAppearanceTransition(true, false);
        shown->endAppearanceTransition();
    }
}

QList<ViewController*> TabBarController::viewControllers() const {
    QList<ViewController*> controllers;
    for (const QPointer<ViewController>& controller : controllers_) {
        controllers.append(controller.data());
    }
    return controllers;
}

ViewController* TabBarController::selectedViewController() const {
    if (selectedIndex_ < 0 || selectedIndex_ >= controllers_.size()) {
        return nullptr;
    }
    return controllers_.at(selectedIndex_);
}

void TabBarController::setSelectedIndex(int index) {
    // Out-of-range indices and the current index return at once, so a no-op sends no transition
    // calls.
    if (index < 0 || index >= controllers_.size() || index == selectedIndex_) {
        return;
    }
    view();
    ViewController* old = selectedViewController();
    ViewController* incoming = controllers_.at(index);
    bool onScreen = isAppearing();
    // The incoming view is loaded before the begin calls, so it exists when the child is told it
    // will appear.
    incoming->view();
    if (onScreen && old != nullptr) {
        old->beginAppearanceTransition(false, false);
    }
    // All begin calls come before the views are swapped and all end calls come after, so both
    // children see the change between their will and did callbacks.
    if (onScreen) {
        incoming->beginAppearanceTransition(true, false);
    }
    if (old != nullptr && old->isViewLoaded()) {
        old->view()->removeFromSuperview();
    }
    selectedIndex_ = index;
    tabBar_->setSelectedIndex(index);
    showSelected();
    if (onScreen && old != nullptr) {
        old->endAppearanceTransition();
    }
    if (onScreen) {
        incoming->endAppearanceTransition();
    }
}

void TabBarController::itemPressed(int index) {
    if (index < 0 || index >= controllers_.size()) {
        return;
    }
    ViewController* pressed = controllers_.at(index);
    // A press on the already selected item does not select again. For a navigation controller it
    // pops back to the root screen, animated.
    if (index == selectedIndex_) {
        if (auto* navigation = qobject_cast<NavigationController*>(pressed)) {
            navigation->popToRootViewControllerAnimated(true);
        }
        return;
    }
    // Without a callback, every press may select.
    if (shouldSelect_ && !shouldSelect_(pressed)) {
        return;
    }
    setSelectedIndex(index);
    // Only presses emit this signal; a call to setSelectedIndex does not.
    emit didSelectViewController(pressed);
}

void TabBarController::showSelected() {
    ViewController* selected = selectedViewController();
    if (selected == nullptr) {
        return;
    }
    View* shown = selected->view();
    content_->addSubview(shown);
    // The child's view fills the content area and follows its resizes.
    shown->setFrame(content_->bounds());
    shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

void TabBarController::setTabBarHidden(bool hidden) {
    view();
    tabBarHidden_ = hidden;
    tabBar_->setHidden(hidden);
    content_->setFrame(contentFrame());
}

QRectF TabBarController::contentFrame() const {
    QRectF area = content_->superview()->bounds();
    // With the bar hidden, the content takes the whole root. For example, a 320 by 460 root gives
    // 320 by 411 while the bar is shown.
    return tabBarHidden_ ? area : QRectF(0, 0, area.width(), area.height() - TabBar::kHeight);
}

QList<ViewController*> TabBarController::visibleChildren() const {
    ViewController* selected = selectedViewController();
    // Only the selected child is reported as visible; the other children's views are not in the
    // hierarchy.
    return selected != nullptr ? QList<ViewController*>{selected} : QList<ViewController*>{};
}

}  // namespace uikit
