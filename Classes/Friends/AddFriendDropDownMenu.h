#pragma once

#include <QPointer>
#include <QRectF>

#include <functional>

#include "platform/uikit/View.h"

namespace uikit {
class BarButtonItem;
class Button;
}  // namespace uikit

// The friends tab's drop-down menu of three ways to find people: add a friend by number, browse
// the online users, invite somebody by SMS. It hangs from the top of its screen's view, out of
// sight while closed, and slides down and up in half a second. Its open state changes when a
// slide ends (or at once with closeAtOnce), and belongs to this menu alone.
class AddFriendDropDownMenu : public uikit::View {
    Q_OBJECT

  public:
    // The items, by their buttons' tags.
    enum Item { AddByNumber = 0, OnlineUsers = 1, SmsInvite = 2 };
    static constexpr double Width = 220;
    static constexpr double Height = 150;
    static constexpr double SlideSeconds = 0.5;
    static constexpr QRectF OpenFrame{100, 0, Width, Height};
    static constexpr QRectF ClosedFrame{100, -Height, Width, Height};

    // A closed menu on top of `superview`'s subviews.
    explicit AddFriendDropDownMenu(uikit::View* superview);

    // Called with the tag of a chosen item (the menu stays as it is).
    std::function<void(int item)> menuItemsSelected;

    // The menu is open (its opening slide has ended).
    bool dropDownMenuOpen() const { return open_; }
    // Opens the menu when it is closed, closes it when open; a slide starts from where the menu
    // is, so a second tap while it opens opens it again.
    void showDropDownMenu();
    // Closes the menu when it is open (the list starts being dragged, a touch on the screen).
    void closeIfOpen();
    // Runs the closing slide whatever the state (the lists are switched).
    void close();
    // Puts the menu at its closed place without a slide (the screen goes away).
    void closeAtOnce();

    uikit::Button* itemButton(int item) const;
    // The tab's right bar button, which opens and closes `menu`.
    static uikit::BarButtonItem* makeBarButton(const QPointer<AddFriendDropDownMenu>& menu);
    // The same for a menu made when it is first opened: `menu` gives it (or null).
    static uikit::BarButtonItem* makeBarButton(std::function<AddFriendDropDownMenu*()> menu);

  private:
    void slide(bool opening);

    bool open_ = false;
    uikit::Button* items_[3] = {};
};
