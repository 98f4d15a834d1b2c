/*
 * Lets a screen's controller build its view lazily, run appearance callbacks, and show or dismiss
 * a modal controller. view() calls loadView once and then viewDidLoad. Appearance transitions run
 * in begin/end pairs; begin sends the will-callback and end the did-callback, each passed down to
 * visibleChildren(). adoptChild sets both the QObject owner and parent_, and the chain walks over
 * parent_ stop at a modal link. A modal's view slides up from below the covered root's host, and
 * on dismissal slides back down before its controller is deleted.
 */
#include "platform/uikit/ViewController.h"

#include "platform/uikit/Animation.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/View.h"

namespace uikit {

namespace {

// Slide time for an animated modal presentation or dismissal; without animation 0 is passed.
constexpr double kModalDuration = 0.3;

}  // namespace

ViewController::ViewController(QObject* parent) : QObject(parent), tabBarItem_(this) {}

ViewController::~ViewController() {
    // The view goes with its controller (a container's view holds it as a child widget until
    // then).
    delete view_.data();
}

View* ViewController::view() {
    // When a subclass's loadView leaves no view, the base one supplies a white 320×460 view, so
    // viewDidLoad always runs with a view in place.
    if (view_ == nullptr) {
        loadView();
        if (view_ == nullptr) {
            ViewController::loadView();
        }
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    auto* view = new View(QRectF(0, 0, 320, 460));
    view->setBackgroundColor(Qt::white);
    setView(view);
}

void ViewController::setView(View* view) {
    view_ = view;
}

void ViewController::setTitle(const QString& title) {
    // The tab keeps following the title until it is set to something else: with title_ and tab
    // both "Inbox", setTitle("Mail") renames the tab, but a tab titled "Custom" stays.
    if (tabBarItem_.title().isEmpty() || tabBarItem_.title() == title_) {
        tabBarItem_.setTitle(title);
    }
    // A navigation controller's tab is titled after its root screen unless it has a title.
    auto* navigation = qobject_cast<NavigationController*>(parent_);
    if (navigation != nullptr && navigation->viewControllers().value(0) == this) {
        TabBarItem* tab = navigation->tabBarItem();
        if (tab->title().isEmpty() || tab->title() == title_) {
            tab->setTitle(title);
        }
    }
    // Stored only after the comparisons above, which need the old title.
    title_ = title;
    navigationItem()->setTitle(title);
}

NavigationItem* ViewController::navigationItem() {
    if (navigationItem_ == nullptr) {
        // Created on first use and given the title set so far.
        navigationItem_ = new NavigationItem(this);
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

NavigationController* ViewController::navigationController() const {
    // Crossing a modal link returns null: a presented controller is not inside its presenter's
    // navigation controller.
    for (const ViewController* at = this; at->parent_ != nullptr; at = at->parent_) {
        if (at->parent_->modal_ == at) {
            return nullptr;
        }
        if (auto* navigation = qobject_cast<NavigationController*>(at->parent_)) {
            return navigation;
        }
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (const ViewController* at = this; at->parent_ != nullptr; at = at->parent_) {
        if (at->parent_->modal_ == at) {
            return nullptr;
        }
        if (auto* tabs = qobject_cast<TabBarController*>(at->parent_)) {
            return tabs;
        }
    }
    return nullptr;
}

// The QObject parent owns the child; parent_ is the chain the lookups walk.
void ViewController::adoptChild(ViewController* child) {
    child->setParent(this);
    child->parent_ = this;
}

ViewController* ViewController::rootController() {
    ViewController* at = this;
    // The root is the topmost ancestor reached without crossing a modal link, so a modal
    // controller is its own root.
    while (at->parent_ != nullptr && at->parent_->modal_ != at) {
        at = at->parent_;
    }
    return at;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // A call in the direction already under way does nothing, so the will-callback is not sent
    // twice.
    if (appearing == isAppearing()) {
        return;
    }
    if (appearing) {
        // Loads the view first so viewWillAppear can use it.
        view();
    }
    state_ = appearing ? State::Appearing : State::Disappearing;
    // Kept for the did-callback sent later by endAppearanceTransition.
    lastAnimated_ = animated;
    if (appearing) {
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    for (ViewController* child : visibleChildren()) {
        child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    if (state_ == State::Appearing) {
        state_ = State::Appeared;
        viewDidAppear(lastAnimated_);
    } else if (state_ == State::Disappearing) {
        state_ = State::Disappeared;
        viewDidDisappear(lastAnimated_);
    } else {
        // With no transition pending nothing is sent and the children are not visited.
        return;
    }
    for (ViewController* child : visibleChildren()) {
        child->endAppearanceTransition();
    }
}

void ViewController::showInHost(View* host) {
    View* shown = view();
    host->addSubview(shown);
    shown->setFrame(host->bounds());
    shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Shown without animation, so begin and end run back to back.
    beginAppearanceTransition(true, false);
    endAppearanceTransition();
}

void ViewController::dismissFromHost(ViewController* screen) {
    if (screen == nullptr)
        return;
    // Only hides a view that exists; calling view() alone would load one.
    if (screen->isViewLoaded())
        screen->view()->hide();
    screen->deleteLater();
}

void ViewController::presentModalViewController(ViewController* controller, bool animated) {
    // One modal at a time: a second presentation while one is shown is ignored.
    if (controller == nullptr || modal_ != nullptr) {
        return;
    }
    ViewController* covered = rootController();
    View* coveredView = covered->view();
    // The modal covers the root's view, inside that view's superview when it has one.
    View* host = coveredView->superview() != nullptr ? coveredView->superview() : coveredView;
    adoptChild(controller);
    modal_ = controller;
    View* shown = controller->view();
    host->addSubview(shown);
    QRectF bounds = host->bounds();
    // Starts one full height below: with bounds 320×460 the frame begins at y = 460 and slides to
    // y = 0.
    shown->setFrame(bounds.translated(0, bounds.height()));
    shown->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Appearance callbacks are sent only when the covered controller is appearing or shown.
    bool onScreen = covered->isAppearing();
    if (onScreen) {
        covered->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    // Guarded pointers let the completion skip controllers deleted during the animation.
    QPointer<ViewController> guardedCovered = covered;
    QPointer<ViewController> guardedModal = controller;
    Animation::animate(
        animated ? kModalDuration : 0, [shown, bounds] { shown->setFrame(bounds); },
        [guardedCovered, guardedModal, onScreen](bool) {
            if (!onScreen) {
                return;
            }
            if (guardedCovered) {
                guardedCovered->endAppearanceTransition();
            }
            if (guardedModal) {
                guardedModal->endAppearanceTransition();
            }
        });
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
    if (modal_ == nullptr) {
        // A controller with no modal of its own passes the call to its presenter when it is modal,
        // else to its root.
        if (parent_ != nullptr && parent_->modal_ == this) {
            parent_->dismissModalViewControllerAnimated(animated);
        } else if (parent_ != nullptr) {
            rootController()->dismissModalViewControllerAnimated(animated);
        }
        return;
    }
    ViewController* dismissed = modal_;
    modal_ = nullptr;
    ViewController* uncovered = rootController();
    bool onScreen = dismissed->isAppearing();
    if (onScreen) {
        dismissed->beginAppearanceTransition(false, animated);
        uncovered->beginAppearanceTransition(true, animated);
    }
    View* shown = dismissed->view();
    QPointer<ViewController> guardedUncovered = uncovered;
    QPointer<ViewController> guardedDismissed = dismissed;
    Animation::animate(
        animated ? kModalDuration : 0,
        [shown] { shown->setFrame(shown->frame().translated(0, shown->frame().height())); },
        [guardedUncovered, guardedDismissed, onScreen](bool) {
            if (guardedDismissed) {
                if (onScreen) {
                    guardedDismissed->endAppearanceTransition();
                }
                // Cutting the link makes the dismissed controller its own root until it is
                // deleted.
                guardedDismissed->parent_ = nullptr;
                guardedDismissed->deleteLater();
            }
            if (onScreen && guardedUncovered) {
                guardedUncovered->endAppearanceTransition();
            }
        });
}

}  // namespace uikit
