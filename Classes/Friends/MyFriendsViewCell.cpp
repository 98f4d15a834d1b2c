/*
 * Builds one list row whose avatar, two labels, unread badge and action button are created and
 * styled once in the constructor and then filled by the list for each row. Each layout pass puts
 * the avatar and labels back at fixed frames, narrows the labels so they end before the action
 * button while it shows, and sizes the badge to its current text at a fixed left edge. The badge
 * text is held apart from the button, so a new number only shows after the next layout.
 */
#include "Classes/Friends/MyFriendsViewCell.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"

#include <algorithm>

namespace {

constexpr int kBadgeLeftCap = 12;
constexpr double kBadgeTop = 2;
constexpr double kAvatarCornerRadius = 4;
// The name and number start right of the avatar and keep this far from the action button.
constexpr double kTextLeft = 62;
constexpr double kTextGap = 4;

}  // namespace

// The badge is a child of the cell itself, not of its content view, and is raised so it can
// overlap the avatar's corner.
MyFriendsViewCell::MyFriendsViewCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      imageView_(new uikit::ImageView(QRectF(5, 8, 46, 46), contentView())),
      textLabel_(new uikit::Label(QRectF(62, 10, 200, 24), contentView())),
      detailTextLabel_(new uikit::Label(QRectF(62, 34, 180, 20), contentView())),
      badgeBtn_(new uikit::Button(QRectF(), this)),
      contactsStatus_(new uikit::Button(QRectF(250, 16, 40, 28), contentView())) {
    imageView_->setCornerRadius(kAvatarCornerRadius);
    imageView_->setClipsToBounds(true);

    textLabel_->setFont(uikit::Font::systemFont(17));
    textLabel_->setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79));
    textLabel_->setBackgroundColor(Qt::transparent);
    textLabel_->setTextAlignment(uikit::TextAlignment::Left);
    detailTextLabel_->setFont(uikit::Font::systemFont(14));
    detailTextLabel_->setTextColor(Qt::gray);
    detailTextLabel_->setBackgroundColor(Qt::transparent);
    detailTextLabel_->setTextAlignment(uikit::TextAlignment::Left);

    // Disabled, so that the badge shows its disabled-state background and takes no touches.
    badgeBtn_->setObjectName(QStringLiteral("friendBadge"));
    badgeBtn_->titleLabel()->setFont(uikit::Font::systemFont(12));
    badgeBtn_->setBackgroundImage(
        uikit::Image::named(QStringLiteral("number_bg.png")).stretchableImage(kBadgeLeftCap, 0),
        uikit::ControlStateDisabled);
    badgeBtn_->setTitleColor(Qt::white, uikit::ControlStateDisabled);
    badgeBtn_->setAdjustsImageWhenDisabled(false);
    badgeBtn_->setEnabled(false);
    badgeBtn_->raise();

    contactsStatus_->setObjectName(QStringLiteral("contactsStatus"));
    contactsStatus_->titleLabel()->setFont(uikit::Font::systemFont(13));
    contactsStatus_->setTitleColor(Qt::darkGray);
}

void MyFriendsViewCell::setBadgeString(const QString& text) {
    badgeString_ = text;
}

// With the action button hidden the labels may run to 62 + 200 = 262; with it shown at x 250 they
// stop at 250 - 4 = 246.
double MyFriendsViewCell::textRight() const {
    return contactsStatus_->isHidden() ? kTextLeft + 200
                                       : contactsStatus_->frame().left() - kTextGap;
}

void MyFriendsViewCell::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    imageView_->setFrame(QRectF(5, 8, 46, 46));
    // With the action button shown the room is 246 - 62 = 184, so the name gets 184 and the number
    // keeps its 180; when hidden the room is 200 and both keep their widths.
    const double room = textRight() - kTextLeft;
    textLabel_->setFrame(QRectF(kTextLeft, 10, std::min(200.0, room), 24));
    detailTextLabel_->setFrame(QRectF(kTextLeft, 34, std::min(180.0, room), 20));
    // A null badge string leaves the badge's title and frame as the last layout set them.
    if (badgeString_.isNull())
        return;
    const QSizeF size =
        uikit::StringDrawing::sizeWithFont(badgeString_, uikit::Font::boldSystemFont(12));
    badgeBtn_->setTitle(badgeString_);
    // The badge is padded 16 wide and 8 high around its text: a text measuring 7 by 14 gives a 23
    // by 22 badge at (40, 2).
    badgeBtn_->setFrame(QRectF(BadgeLeft, kBadgeTop, size.width() + 16, size.height() + 8));
    badgeBtn_->raise();
}
