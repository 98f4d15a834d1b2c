/*
 * Holds what the bar shows for one screen and emits changed from each setter, which the navigation
 * bar connects to its rebuild; bar button items are reparented to this item and their own changed
 * signal is forwarded.
 */
#include "platform/uikit/NavigationItem.h"

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/View.h"

namespace uikit {

void NavigationItem::setTitle(const QString& title) {
    title_ = title;
    emit changed();
}

NavigationItem::~NavigationItem() {
    // The title view is owned here even while the bar holds it as a subview.
    delete titleView_.data();
}

void NavigationItem::setTitleView(View* view) {
    if (view == titleView_) {
        return;
    }
    QPointer<View> old = titleView_;
    titleView_ = view;
    // Emitted before the old view is deleted, so a bar rebuilding on it stops showing that view
    // while it still exists.
    emit changed();
    delete old.data();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item) {
    adopt(left_, item);
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item) {
    adopt(right_, item);
}

void NavigationItem::setBackBarButtonItem(BarButtonItem* item) {
    adopt(back_, item);
}

void NavigationItem::setHidesBackButton(bool hides) {
    hidesBackButton_ = hides;
    emit changed();
}

void NavigationItem::adopt(QPointer<BarButtonItem>& slot, BarButtonItem* item) {
    if (slot == item) {
        return;
    }
    // The previous item is deleted only if this item still owns it, and later, since its button
    // action may be running.
    if (slot != nullptr && slot->parent() == this) {
        slot->deleteLater();
    }
    slot = item;
    if (item != nullptr) {
        item->setParent(this);
        connect(item, &BarButtonItem::changed, this, &NavigationItem::changed);
    }
    emit changed();
}

}  // namespace uikit
