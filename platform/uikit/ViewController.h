#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/uikit/TabBarItem.h"

namespace uikit {

class NavigationController;
class NavigationItem;
class TabBarController;
class View;

// Manages one screen: loads its view lazily and is told when the view appears and disappears.
// The callbacks come in the platform's order: viewWillDisappear of the outgoing screen before
// viewWillAppear of the incoming one, then the did-callbacks once a transition has ended.
class ViewController : public QObject {
    Q_OBJECT

  public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // The screen's view, made by loadView (then viewDidLoad) on first use.
    View* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    QString title() const { return title_; }
    // Sets the title shown by the navigation bar and, unless it has its own, the tab bar item.
    void setTitle(const QString& title);

    // The navigation bar's content for this screen (made on first use).
    NavigationItem* navigationItem();
    // The tab bar's item for this screen (title, image, badge).
    TabBarItem* tabBarItem() { return &tabBarItem_; }

    // The container or presenter this controller is shown by, if any.
    ViewController* parentViewController() const { return parent_; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // When pushed on a navigation controller inside a tab bar controller, the tab bar hides.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // Shows `controller` over the whole window, sliding up from the bottom; this controller
    // (and the screens it shows) disappear. Takes ownership of `controller`.
    void presentModalViewController(ViewController* controller, bool animated);
    // Takes the presented controller away again (called on it or on its presenter); the
    // dismissed controller is deleted after the transition.
    void dismissModalViewControllerAnimated(bool animated);
    ViewController* modalViewController() const { return modal_; }

    // Runs the appearance callbacks of this controller and of the screens it shows now: a
    // begin call (will-appear or will-disappear) then an end call (the did-callback). Repeated
    // calls for a state already reached do nothing. Used by containers and by whoever puts a
    // root controller's view on screen.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Whether the view is on screen as far as the callbacks go (will-appear ran, will-disappear
    // did not).
    bool isAppearing() const { return state_ == State::Appearing || state_ == State::Appeared; }

    // Puts the controller's view into `host` filling it and runs the appearance callbacks: how
    // a window shows its root controller.
    void showInHost(View* host);
    // Hides the view of `screen` at once and frees `screen` once the current event is done (it
    // may be the caller); null does nothing. How a window lets go of a controller it showed.
    static void dismissFromHost(ViewController* screen);

  protected:
    // Makes the view; the default is an empty white view of 320 x 460 points.
    virtual void loadView();
    void setView(View* view);

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}

    // The child controllers whose views are on screen with this one (they get the same
    // appearance callbacks after this one).
    virtual QList<ViewController*> visibleChildren() const { return {}; }

    // Makes `child` a child of this controller (owned by it).
    void adoptChild(ViewController* child);

  private:
    enum class State { Disappeared, Appearing, Appeared, Disappearing };
    // The outermost controller whose view holds this one's (the one a modal covers).
    ViewController* rootController();

    QPointer<View> view_;
    QString title_;
    NavigationItem* navigationItem_ = nullptr;
    TabBarItem tabBarItem_;
    ViewController* parent_ = nullptr;
    QPointer<ViewController> modal_;
    bool hidesBottomBarWhenPushed_ = false;
    State state_ = State::Disappeared;
    bool lastAnimated_ = false;
};

}  // namespace uikit
