#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

namespace uikit {

class MenuView;
class View;

// One command of the edit menu.
struct MenuItem {
    QString title;
    std::function<void()> action;
};

// The edit menu (Copy and the like) shown as a bubble over a target rectangle inside the
// window. Choosing an item hides the menu, then runs the item's action; a press anywhere else
// in the window hides it too. Every hiding posts DidHideMenuNotification (object: the
// controller) on the default notification centre.
class MenuController : public QObject {
    Q_OBJECT

  public:
    static const QString DidHideMenuNotification;  // "MenuControllerDidHideMenuNotification"

    // The application's menu.
    static MenuController& shared();

    void setMenuItems(const QList<MenuItem>& items);
    // The rectangle the menu points at, in `view`'s coordinates.
    void setTargetRect(const QRectF& rect, View* view);
    // Shows the menu at its target (needs items and a target) or hides it.
    void setMenuVisible(bool visible);
    bool isMenuVisible() const { return menu_ != nullptr; }
    // The bubble on screen while the menu is visible (for tests).
    MenuView* menuView() const { return menu_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MenuController();
    void itemPressed(int index);

    QList<MenuItem> items_;
    QRectF target_;
    QPointer<View> targetView_;
    QPointer<MenuView> menu_;
};

}  // namespace uikit
