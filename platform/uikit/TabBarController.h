#pragma once

#include <QList>
#include <QPointer>

#include <functional>

#include "platform/uikit/ViewController.h"

namespace uikit {

class TabBar;

// Shows one of its child screens above a 49-point tab bar with an item per child (title,
// image, badge from the child's tabBarItem). A press on an item selects its screen; a press on
// the selected item takes a navigation controller back to its root screen.
class TabBarController : public ViewController {
    Q_OBJECT

  public:
    explicit TabBarController(QObject* parent = nullptr);

    // Takes ownership of the controllers; the first is selected.
    void setViewControllers(const QList<ViewController*>& controllers);
    QList<ViewController*> viewControllers() const;
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    TabBar* tabBar();

    // Asked before a press selects a screen; returning false keeps the current one.
    void setShouldSelect(std::function<bool(ViewController*)> shouldSelect) {
        shouldSelect_ = std::move(shouldSelect);
    }

    // Hides the bar and lets the selected screen use its height (navigation controllers do this
    // for screens that ask).
    void setTabBarHidden(bool hidden);
    bool isTabBarHidden() const { return tabBarHidden_; }

  signals:
    // A press on the bar selected `controller`.
    void didSelectViewController(ViewController* controller);

  protected:
    void loadView() override;
    QList<ViewController*> visibleChildren() const override;

  private:
    void itemPressed(int index);
    void showSelected();
    QRectF contentFrame() const;

    QList<QPointer<ViewController>> controllers_;
    int selectedIndex_ = -1;
    TabBar* tabBar_ = nullptr;
    View* content_ = nullptr;
    bool tabBarHidden_ = false;
    std::function<bool(ViewController*)> shouldSelect_;
};

}  // namespace uikit
