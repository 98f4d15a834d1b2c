/*
 * Manages a stack of guarded child view controllers shown under a navigation bar, above a content
 * view that clips the sliding screens. Push and pop change the stack and the bar's items at once,
 * then hand over to transition, which runs the appearance callbacks, updates the tab bar, slides
 * the views with Animation::animate, and in its completion removes the outgoing view and deletes
 * popped controllers. Methods that touch bar_ or content_ call view() first so they exist.
 * placeContent and contentFrame re-place the content whenever the bar's hidden or translucent
 * state changes.
 */
#include "platform/uikit/NavigationController.h"

#include "platform/uikit/Animation.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/View.h"

namespace uikit {

namespace {

constexpr double kSlideDuration = 0.3;

}  // namespace

NavigationController::NavigationController(ViewController* rootViewController, QObject* parent)
    : ViewController(parent) {
    if (rootViewController != nullptr) {
        // The root becomes the first stack entry and gives its title to this controller's tab
        // item.
        adoptChild(rootViewController);
        stack_.append(rootViewController);
        tabBarItem()->setTitle(rootViewController->title());
    }
}

void NavigationController::loadView() {
    // A fixed 320 by 460 start; the autoresizing masks let the bar and content follow the root's
    // later size.
    auto* root = new View(QRectF(0, 0, 320, 460));
    root->setBackgroundColor(Qt::white);
    content_ = new View(QRectF(0, NavigationBar::kHeight, 320, 460 - NavigationBar::kHeight), root);
    content_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    content_->setClipsToBounds(true);
    bar_ = new NavigationBar(QRectF(0, 0, 320, NavigationBar::kHeight), root);
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    bar_->setBackAction([this] { popViewControllerAnimated(true); });
    // A style or translucency change moves the content under or below the bar.
    connect(bar_, &NavigationBar::appearanceChanged, this, [this] { placeContent(); });
    setView(root);
    QList<NavigationItem*> items;
    for (const QPointer<ViewController>& controller : stack_) {
        items.append(controller->navigationItem());
    }
    bar_->setItems(items);
    // A hide requested before loading is applied here: the bar sits above the view and the content
    // takes the freed room.
    if (barHidden_) {
        bar_->setFrame(QRectF(0, -NavigationBar::kHeight, 320, NavigationBar::kHeight));
        bar_->setHidden(true);
        placeContent();
    }
    // Only the top screen's view is added now; lower ones are added by transition when they come
    // back on top.
    if (ViewController* top = topViewController()) {
        View* shown = top->view();
        content_->addSubview(shown);
        shown->setFrame(content_->bounds());
        shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    }
}

NavigationBar* NavigationController::navigationBar() {
    // view() is called first so the view is loaded and bar_ is set before it is returned.
    view();
    return bar_;
}

QList<ViewController*> NavigationController::viewControllers() const {
    QList<ViewController*> controllers;
    for (const QPointer<ViewController>& controller : stack_) {
        controllers.append(controller.data());
    }
    return controllers;
}

ViewController* NavigationController::topViewController() const {
    return stack_.isEmpty() ? nullptr : stack_.last().data();
}

ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (top != nullptr && top->modalViewController() != nullptr) {
        return top->modalViewController();
    }
    return top;
}

void NavigationController::pushViewController(ViewController* controller, bool animated) {
    // A controller already on the stack is ignored; a duplicate would confuse the indexOf lookup
    // in popToViewController.
    if (controller == nullptr || stack_.contains(controller)) {
        return;
    }
    view();
    ViewController* from = topViewController();
    adoptChild(controller);
    stack_.append(controller);
    // The bar takes the new item before the slide starts, so it shows the new title during the
    // animation.
    bar_->pushItem(controller->navigationItem());
    transition(from, controller, true, animated, {});
}

ViewController* NavigationController::popViewControllerAnimated(bool animated) {
    // Fewer than two entries means only the root is left, and the root is never popped.
    if (stack_.size() < 2) {
        return nullptr;
    }
    QList<ViewController*> popped = popToViewController(stack_.at(stack_.size() - 2), animated);
    return popped.isEmpty() ? nullptr : popped.first();
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.isEmpty()) {
        return {};
    }
    return popToViewController(stack_.first(), animated);
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller,
                                                                 bool animated) {
    qsizetype index = stack_.indexOf(controller);
    // An unknown controller, or the one already on top, pops nothing.
    if (index < 0 || index == stack_.size() - 1) {
        return {};
    }
    view();
    ViewController* from = topViewController();
    QList<ViewController*> popped;
    // Example: with [A, B, C, D] and B at index 1, D then C are taken; prepending gives [C, D], in
    // stack order, and the bar pops two items.
    while (stack_.size() > index + 1) {
        popped.prepend(stack_.takeLast());
        bar_->popItem();
    }
    transition(from, controller, false, animated, popped);
    return popped;
}

void NavigationController::transition(ViewController* from, ViewController* to, bool forward,
                                      bool animated, QList<ViewController*> popped) {
    // Appearance callbacks run only when this controller itself is appearing.
    bool onScreen = isAppearing();
    View* incoming = to->view();
    View* outgoing = from != nullptr ? from->view() : nullptr;
    // The outgoing screen keeps its size while it slides away, whatever room the incoming one
    // takes (a bar it makes translucent, the tab bar it hides): resized, a table of it would
    // lose how far it was scrolled.
    if (outgoing != nullptr) {
        outgoing->setAutoresizingMask(AutoresizingNone);
    }
    if (onScreen && from != nullptr) {
        from->beginAppearanceTransition(false, animated);
    }
    if (onScreen) {
        to->beginAppearanceTransition(true, animated);
    }
    // The tab bar goes or comes first, so the incoming screen gets the room it leaves.
    updateTabBar();
    QRectF area = content_->bounds();
    double width = area.width();
    content_->addSubview(incoming);
    incoming->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    if (outgoing != nullptr && !forward) {
        content_->bringSubviewToFront(outgoing);
    }
    // A push starts the incoming screen a full width to the right; a pop starts it a third of the
    // width to the left, under the outgoing screen brought to front. Example with width 320: push
    // from x 320 while the outgoing screen ends near x -106.7; pop from about -106.7 while the
    // outgoing one leaves to x 320.
    incoming->setFrame(animated ? area.translated(forward ? width : -width / 3, 0) : area);
    QPointer<View> guardedOutgoing = outgoing;
    QRectF leaving = outgoing != nullptr ? outgoing->frame() : QRectF();
    auto slide = [incoming, guardedOutgoing, area, leaving, width, forward] {
        incoming->setFrame(area);
        if (guardedOutgoing) {
            guardedOutgoing->setFrame(leaving.translated(forward ? -width / 3 : width, 0));
        }
    };
    QPointer<ViewController> guardedFrom = from;
    QPointer<ViewController> guardedTo = to;
    // Everything the completion touches is guarded, since controllers and views may be deleted
    // before it runs.
    QList<QPointer<ViewController>> guardedPopped(popped.begin(), popped.end());
    QPointer<NavigationController> self = this;
    Animation::animate(
        animated ? kSlideDuration : 0, slide,
        [self, guardedFrom, guardedTo, guardedOutgoing, guardedPopped, onScreen](bool) {
            // A quick pop during a push brings the outgoing screen back on top:
            // it stays then.
            bool backOnTop = self && guardedFrom && self->topViewController() == guardedFrom;
            if (guardedOutgoing && !backOnTop) {
                guardedOutgoing->removeFromSuperview();
            }
            if (onScreen && guardedFrom) {
                guardedFrom->endAppearanceTransition();
            }
            if (onScreen && guardedTo) {
                guardedTo->endAppearanceTransition();
            }
            for (const QPointer<ViewController>& controller : guardedPopped) {
                if (controller) {
                    // deleteLater defers deletion until control is back in the event loop.
                    controller->deleteLater();
                }
            }
        });
}

void NavigationController::updateTabBar() {
    TabBarController* tabs = tabBarController();
    if (tabs == nullptr) {
        return;
    }
    bool hide = false;
    for (const QPointer<ViewController>& controller : stack_) {
        // Any controller on the stack asking for it hides the tab bar, not only the top one.
        hide = hide || (controller != nullptr && controller->hidesBottomBarWhenPushed());
    }
    tabs->setTabBarHidden(hide);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (!isViewLoaded()) {
        // Kept for loadView: a tab's screens load when the tab first shows.
        barHidden_ = hidden;
        return;
    }
    if (hidden == barHidden_) {
        return;
    }
    barHidden_ = hidden;
    QRectF area = view()->bounds();
    if (!hidden) {
        // The bar is shown before it slides in but hidden only in the completion, which reads
        // barHidden_ then, so a later call during the slide decides.
        bar_->setHidden(false);
    }
    Animation::animate(
        animated ? 0.2 : 0,
        [this, area, hidden] {
            bar_->setFrame(QRectF(0, hidden ? -NavigationBar::kHeight : 0, area.width(),
                                  NavigationBar::kHeight));
            placeContent();
        },
        [this](bool) { bar_->setHidden(barHidden_); });
}

void NavigationController::placeContent() {
    const QRectF frame = contentFrame();
    // Example: the bar turns translucent, content moves from y 44 to 0, so moved is (0, 44);
    // screens other than the top are shifted down 44 inside content and stay put on screen, while
    // the top one resizes with content through its autoresizing mask.
    const QPointF moved = content_->frame().topLeft() - frame.topLeft();
    content_->setFrame(frame);
    // The top screen takes the new room; one still sliding away stays where it shows.
    ViewController* top = topViewController();
    for (View* screen : content_->subviews()) {
        if (top == nullptr || !top->isViewLoaded() || screen != top->view()) {
            screen->setFrame(screen->frame().translated(moved));
        }
    }
}

QRectF NavigationController::contentFrame() const {
    QRectF area = content_->superview()->bounds();
    // A translucent bar floats over the screen.
    double top = barHidden_ || bar_->isTranslucent() ? 0 : NavigationBar::kHeight;
    return QRectF(0, top, area.width(), area.height() - top);
}

QList<ViewController*> NavigationController::visibleChildren() const {
    ViewController* top = topViewController();
    // Only the top screen counts as a visible child.
    return top != nullptr ? QList<ViewController*>{top} : QList<ViewController*>{};
}

}  // namespace uikit
