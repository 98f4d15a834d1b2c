/*
 * Builds the drop-down menu's background, its three item buttons and their icons, then moves the
 * menu between its open and closed frames. Every open and close except closeAtOnce goes through
 * slide, which animates the frame and records the new open state only when the animation ends. A
 * tap on an item reports the button's tag through menuItemsSelected. The bar buttons made here
 * find the menu at tap time, through a pointer or a callback, so a menu that is gone or not yet
 * made is skipped.
 */
#include "Classes/Friends/AddFriendDropDownMenu.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"

namespace {

// A row's UTF-8 title and its image name. kItems is indexed by the Item value, so its order must
// follow the enum.
struct MenuItem {
    const char* title;
    const char* icon;
};

// The leading blanks keep the longer titles clear of their icons.
constexpr MenuItem kItems[] = {
    {"添加好友", "addbyid_ico.png"},
    {"  查找在线好友", "addonline_ico.png"},
    {"  短信邀请好友", "sms_ico.png"},
};

// Button tops and icon tops, also indexed by Item: the 40-point buttons start 45 apart, which
// leaves 5 points between rows, and each icon starts 2 or 3 points below its button's top.
constexpr double kItemTop[] = {15, 60, 105};
constexpr double kIconTop[] = {17, 62, 108};

}  // namespace

AddFriendDropDownMenu::AddFriendDropDownMenu(uikit::View* superview)
    : uikit::View(ClosedFrame, superview) {
    setObjectName(QStringLiteral("addFriendMenu"));
    setBackgroundColor(Qt::transparent);
    auto* background = new uikit::ImageView(
        uikit::Image::named(QStringLiteral("addfriend_menu_bg.png")).stretchableImage(10, 10),
        this);
    background->setFrame(QRectF(0, 0, Width, Height));
    // The loop relies on AddByNumber through SmsInvite being 0 to 2. The same number indexes
    // kItems, kItemTop, kIconTop and items_, and it is the tag reported on a tap.
    for (int item = AddByNumber; item <= SmsInvite; ++item) {
        auto* button = new uikit::Button(QRectF(5, kItemTop[item], 210, 40), this);
        button->setObjectName(QStringLiteral("addFriendMenuItem%1").arg(item));
        button->setTag(item);
        button->setTitle(QString::fromUtf8(kItems[item].title));
        button->setTitleColor(Qt::white);
        button->setBackgroundImage(
            uikit::Image::named(QStringLiteral("addfriend_menu_btn_n.png")).stretchableImage(2, 2));
        button->setBackgroundImage(
            uikit::Image::named(QStringLiteral("addfriend_menu_btn_p.png")).stretchableImage(2, 2),
            uikit::ControlStateHighlighted);
        // The handler is read when the tap happens, so it may be set after construction. With none
        // set, the tap does nothing.
        button->addAction(uikit::ControlEventTouchUpInside, [this](uikit::Control* sender) {
            if (menuItemsSelected)
                menuItemsSelected(sender->tag());
        });
        items_[item] = button;
        auto* icon = new uikit::ImageView(QRectF(10, kIconTop[item], 35, 30), this);
        icon->setImage(uikit::Image::named(QString::fromUtf8(kItems[item].icon)));
    }
    // Keeps the menu above the subviews the superview already has.
    raise();
}

void AddFriendDropDownMenu::showDropDownMenu() {
    // The direction comes from open_, which changes only when a slide ends. A second tap during an
    // opening slide still sees the menu closed, so it runs the opening slide again.
    slide(!open_);
}

void AddFriendDropDownMenu::closeIfOpen() {
    if (open_)
        slide(false);
}

void AddFriendDropDownMenu::close() {
    slide(false);
}

void AddFriendDropDownMenu::closeAtOnce() {
    // Frame and state change together with no animation, so dropDownMenuOpen reads false right
    // away.
    setFrame(ClosedFrame);
    open_ = false;
}

void AddFriendDropDownMenu::slide(bool opening) {
    // The completion may run after the menu is deleted. The QPointer is null then, and the state
    // write is skipped.
    QPointer<AddFriendDropDownMenu> self = this;
    // Raised again so the slide passes over subviews added since construction.
    raise();
    uikit::Animation::animate(
        SlideSeconds, [this, opening] { setFrame(opening ? OpenFrame : ClosedFrame); },
        [self, opening](bool) {
            // The completion's flag is ignored: open_ takes the new state however the animation
            // ended.
            if (self)
                self->open_ = opening;
        });
}

uikit::Button* AddFriendDropDownMenu::itemButton(int item) const {
    // An item outside 0 to 2 gives null instead of reading past items_.
    return item >= AddByNumber && item <= SmsInvite ? items_[item] : nullptr;
}

uikit::BarButtonItem* AddFriendDropDownMenu::makeBarButton(
    const QPointer<AddFriendDropDownMenu>& menu) {
    // The QPointer becomes null once the menu is deleted, so the callback form then returns null
    // and the tap is ignored.
    return makeBarButton([menu]() -> AddFriendDropDownMenu* { return menu; });
}

uikit::BarButtonItem* AddFriendDropDownMenu::makeBarButton(
    std::function<AddFriendDropDownMenu*()> menu) {
    auto* button = new uikit::Button(QRectF(0, 0, 50, 30));
    button->setObjectName(QStringLiteral("addFriendBarButton"));
    button->setTag(0);
    button->setBackgroundImage(uikit::Image::named(QStringLiteral("addadbook_btn.png")));
    button->setBackgroundImage(uikit::Image::named(QStringLiteral("addadbook_btn_p.png")),
                               uikit::ControlStateHighlighted);
    button->addAction(uikit::ControlEventTouchUpInside, [menu = std::move(menu)](uikit::Control*) {
        // The callback runs on every tap. A null result, for example a menu not made yet, leaves
        // the tap without effect.
        if (AddFriendDropDownMenu* shown = menu())
            shown->showDropDownMenu();
    });
    return new uikit::BarButtonItem(button);
}
