/*
 * Holds the values of a tab bar item and emits changed() only from setters that actually alter a
 * value, so listeners redraw only on real changes. setTag never emits.
 */
#include "platform/uikit/TabBarItem.h"

namespace uikit {

TabBarItem::TabBarItem(const QString& title, const QImage& image, int tag, QObject* parent)
    : QObject(parent), title_(title), image_(image), tag_(tag) {}

void TabBarItem::setTitle(const QString& title) {
    if (title_ == title) {
        return;
    }
    title_ = title;
    emit changed();
}

void TabBarItem::setImage(const QImage& image) {
    // Images are compared by cacheKey. A shared copy of the current image is therefore no change,
    // while equal pixels in a separately made image count as one.
    if (image_.cacheKey() == image.cacheKey()) {
        return;
    }
    image_ = image;
    emit changed();
}

void TabBarItem::setBadgeValue(const QString& badge) {
    if (badgeValue_ == badge) {
        return;
    }
    badgeValue_ = badge;
    emit changed();
}

void TabBarItem::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    emit changed();
}

}  // namespace uikit
