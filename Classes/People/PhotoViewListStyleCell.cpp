/*
 * Fills one list row of the people wall from a UserObjectInfo. setUserInfo sets the avatar, name
 * and signature every time, then shows or hides the sex badge, the age label and the photo mark,
 * creating each of these the first time a user needs it. A reused cell therefore keeps those views
 * and only changes what they show. The avatar is drawn at device pixels, through the shared
 * AvatarCache when one was given, or else read from the file at that size.
 */
#include "Classes/People/PhotoViewListStyleCell.h"

#include "Classes/Bridges/UserSex.h"
#include "Classes/Widgets/AvatarCache.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

// Passed as the left cap when the badge image is stretched to the badge view's 42-point width, so
// that left part is not stretched.
constexpr int kBadgeLeftCap = 14;

}  // namespace

PhotoViewListStyleCell::PhotoViewListStyleCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      avatar_(new uikit::ImageView(QRectF(6, 3, AvatarSide, AvatarSide), contentView())),
      name_(new uikit::Label(QRectF(72, 10, 180, 24), contentView())),
      detail_(new uikit::Label(QRectF(72, 34, 210, 24), contentView())) {
    avatar_->setCornerRadius(4);
    name_->setBackgroundColor(Qt::transparent);
    name_->setFont(uikit::Font::systemFont(17));
    name_->setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79, 1));
    detail_->setBackgroundColor(Qt::transparent);
    detail_->setFont(uikit::Font::systemFont(14));
    detail_->setTextColor(Qt::gray);
}

void PhotoViewListStyleCell::setUserInfo(const UserObjectInfo& user) {
    userInfo_ = user;

    // On a 2x screen the 60-point side gives 120 by 120 pixels, so the avatar is decoded at the
    // size it is drawn at, not at its file size.
    const double scale = devicePixelRatioF();
    const QSize pixels = (QSizeF(AvatarSide, AvatarSide) * scale).toSize();
    uikit::Image avatar = avatars_ ? avatars_->avatar(user.userIconPath, pixels, scale)
                                   : uikit::Image::withContentsOfFile(user.userIconPath, pixels);
    // A null image means the cache or the file gave nothing (missing or unreadable path); the
    // default avatar follows the sex, with anything but female getting the male one.
    if (avatar.isNull())
        avatar = uikit::Image::named(user.userSex == SexFemale ? QStringLiteral("avatar_female.png")
                                                               : QStringLiteral("avatar_male.png"));
    avatar_->setImage(avatar);

    // An unknown sex hides the badge; a value other than 0, 1 and 2 leaves it as it was.
    if (user.userSex == SexMale || user.userSex == SexFemale) {
        const uikit::Image badge =
            uikit::Image::named(user.userSex == SexMale ? QStringLiteral("city_male.png")
                                                        : QStringLiteral("city_female.png"))
                .stretchableImage(kBadgeLeftCap, 0);
        // Created once per cell and then reused, so a row that was reused from a user without a
        // badge gets one without making a second view.
        if (!sexImage_)
            sexImage_ = new uikit::ImageView(QRectF(256, 8, 42, 13), contentView());
        sexImage_->setImage(badge);
        sexImage_->setHidden(false);
    } else if (user.userSex == SexNotGiven && sexImage_) {
        sexImage_->setHidden(true);
        sexImage_->setImage({});
    }

    name_->setText(user.nickname);
    detail_->setText(user.signature);

    // An age of 0 counts as not given and hides the label; the label sits at x 270, over the badge
    // at 256, so the age is drawn on the badge.
    if (user.age == 0) {
        if (signature_)
            signature_->setHidden(true);
    } else {
        if (!signature_) {
            signature_ = new uikit::Label(QRectF(270, 8, 26, 13), contentView());
            signature_->setTextAlignment(uikit::TextAlignment::Center);
            signature_->setBackgroundColor(Qt::transparent);
            signature_->setTextColor(Qt::white);
            signature_->setFont(uikit::Font::systemFont(11));
        }
        signature_->setText(QStringLiteral("%1岁").arg(user.age));
        signature_->setHidden(false);
    }

    // The mark is shown only when the album count is non-zero; its view starts with an empty frame
    // and is sized from the image each time it is shown.
    if (user.photoCount == 0) {
        if (userMultiPhoto_)
            userMultiPhoto_->setHidden(true);
    } else {
        const uikit::Image mark = uikit::Image::named(QStringLiteral("city_icon_picture.png"));
        if (!userMultiPhoto_)
            userMultiPhoto_ = new uikit::ImageView(QRectF(302, 8, 0, 0), contentView());
        userMultiPhoto_->setImage(mark);
        // The frame takes the picture's own size, so the mark is never scaled, whatever size the
        // image file has.
        userMultiPhoto_->setFrame(QRectF(QPointF(302, 8), mark.size()));
        userMultiPhoto_->setHidden(false);
    }
}

// The base layout runs first; the three fixed frames are then put back, so whatever the Subtitle
// style placed them at does not show.
void PhotoViewListStyleCell::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    avatar_->setFrame(QRectF(6, 3, AvatarSide, AvatarSide));
    name_->setFrame(QRectF(72, 10, 180, 24));
    detail_->setFrame(QRectF(72, 34, 210, 24));
}
