#pragma once

#include <QList>
#include <QPointer>

#include "platform/uikit/ViewController.h"

namespace uikit {

class NavigationBar;

// A stack of screens under a 44-point navigation bar. Pushing slides the new screen in from the
// right, popping slides it out again; the bar follows with the screen's navigation item and a
// back button. Inside a tab bar controller the tab bar hides while a screen on the stack asks
// for it (hidesBottomBarWhenPushed).
class NavigationController : public ViewController {
    Q_OBJECT

  public:
    explicit NavigationController(ViewController* rootViewController, QObject* parent = nullptr);

    // Takes ownership of `controller` and shows it on top.
    void pushViewController(ViewController* controller, bool animated);
    // Takes the top screen away (never the root) and returns it; it is deleted once the
    // transition is over and control is back in the event loop.
    ViewController* popViewControllerAnimated(bool animated);
    // Pops every screen above `controller` (or above the root); returns the popped ones.
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);

    QList<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    // The top screen, or what it presents modally.
    ViewController* visibleViewController() const;

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

  protected:
    void loadView() override;
    QList<ViewController*> visibleChildren() const override;

  private:
    // Replaces the shown screen `from` by `to`, sliding forward (push) or back (pop), with the
    // appearance callbacks; `popped` are deleted at the end.
    void transition(ViewController* from, ViewController* to, bool forward, bool animated,
                    QList<ViewController*> popped);
    void updateTabBar();
    // Gives the top screen the room the bar leaves it (all of it under a translucent or hidden
    // bar).
    void placeContent();
    QRectF contentFrame() const;

    QList<QPointer<ViewController>> stack_;
    NavigationBar* bar_ = nullptr;
    View* content_ = nullptr;
    bool barHidden_ = false;
};

}  // namespace uikit
