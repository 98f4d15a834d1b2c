/*
 * Builds one picker row on the subtitle cell with its own avatar, name and number views and a tick
 * image, all placed in the content view. The static styleLabels and layOut hold the look and the
 * fixed frames so other row types can reuse them. layoutSubviews applies those frames after the
 * base class has laid out. setChecked keeps the stored flag and the tick picture in step.
 */
#include "Classes/Rooms/InvitedFriendCell.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

constexpr double kAvatarCornerRadius = 4;
const QPointF kTickCentre(290, 32);

// Maps a choice state to its tick picture; the constructor starts from the unchecked one, which
// matches checked_'s default of false.
QString tickImage(bool checked) {
    return checked ? QStringLiteral("Selected.png") : QStringLiteral("Unselected.png");
}

}  // namespace

InvitedFriendCell::InvitedFriendCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      imageView_(new uikit::ImageView(QRectF(), contentView())),
      textLabel_(new uikit::Label(QRectF(), contentView())),
      detailTextLabel_(new uikit::Label(QRectF(), contentView())),
      checkImageView_(new uikit::ImageView(uikit::Image::named(tickImage(false)), contentView())) {
    setSelectionStyle(SelectionStyle::None);
    styleLabels(*imageView_, *textLabel_, *detailTextLabel_);
    textLabel_->setFont(uikit::Font::systemFont(17));
    textLabel_->setTextColor(QColor::fromRgbF(0.11, 0.55, 0.79));
    detailTextLabel_->setFont(uikit::Font::systemFont(14));
    checkImageView_->setObjectName(QStringLiteral("inviteTick"));
    // Placing by centre keeps the tick at its image's own size wherever the image is swapped
    // later.
    checkImageView_->setCenter(kTickCentre);
}

void InvitedFriendCell::setChecked(bool checked) {
    // The flag and the picture change together here, so isChecked matches what the row shows as
    // long as the tick is only changed through this method.
    checked_ = checked;
    checkImageView_->setImage(uikit::Image::named(tickImage(checked)));
}

void InvitedFriendCell::styleLabels(uikit::ImageView& image, uikit::Label& title,
                                    uikit::Label& subtitle) {
    image.setCornerRadius(kAvatarCornerRadius);
    image.setClipsToBounds(true);
    title.setBackgroundColor(Qt::transparent);
    subtitle.setBackgroundColor(Qt::transparent);
    subtitle.setTextColor(Qt::gray);
}

void InvitedFriendCell::layOut(uikit::ImageView& image, uikit::Label& title,
                               uikit::Label& subtitle) {
    // Fixed frames: the 46-point avatar sits at x 5, and both labels start at x 62, leaving 6
    // points after the avatar; the name takes 24 points from y 10 and the number starts right
    // under it at y 34.
    image.setFrame(QRectF(5, 8, 46, 46));
    title.setFrame(QRectF(62, 10, 200, 24));
    title.setTextAlignment(uikit::TextAlignment::Left);
    subtitle.setFrame(QRectF(62, 34, 180, 20));
    subtitle.setTextAlignment(uikit::TextAlignment::Left);
}

void InvitedFriendCell::layoutSubviews() {
    // The base call runs first so the fixed frames below replace whatever positions it gave these
    // views.
    uikit::TableViewCell::layoutSubviews();
    layOut(*imageView_, *textLabel_, *detailTextLabel_);
}
