#include "platform/uikit/TabBarItem.h"

namespace uikit {

TabBarItem::TabBarItem(const QString& title, const QImage& image, int tag, QObject* parent)
    : QObject(parent), title_(title), image_(image), tag_(tag) {}

void TabBarItem::setTitle(const QString& title) {
    title_ = title;
    emit changed();
}

void TabBarItem::setImage(const QImage& image) {
    image_ = image;
    emit changed();
}

void TabBarItem::setBadgeValue(const QString& badge) {
    badgeValue_ = badge;
    emit changed();
}

void TabBarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    emit changed();
}

}  // namespace uikit
