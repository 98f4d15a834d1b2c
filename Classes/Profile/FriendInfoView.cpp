/*
 * Builds the read-only header of another user's profile on ProfileHeaderView: the nickname label
 * gets white text with a shadow, the platform mark is made on first request, and photo taps reach
 * the delegate.
 */
#include "Classes/Profile/FriendInfoView.h"

#include "Classes/Profile/FriendInfoViewDelegate.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

FriendInfoView::FriendInfoView(const QRectF& frame, uikit::View* superview)
    : ProfileHeaderView(Owner::Other, frame, superview) {
    nickNameLab_->setTextColor(Qt::white);
    nickNameLab_->setShadowColor(QColor::fromRgbF(0.314, 0.557, 0.773));
    nickNameLab_->setShadowOffset(QPointF(1, 1));
}

uikit::ImageView* FriendInfoView::getModleLogo() {
    if (modleLogo_ == nullptr) {
        modleLogo_ = new uikit::ImageView(QRectF(290, 25, 20, 20), this);
        modleLogo_->setObjectName(QStringLiteral("modleLogo"));
        modleLogo_->show();
    }
    return modleLogo_;
}

void FriendInfoView::didTapOnItemAtIndex(GridView&, int index) {
    // A tap reaches the delegate only when a photo exists at the album index, and always with edit
    // mode false.
    if (delegate_ != nullptr && photoAt(albumIndex(index)) != nullptr) {
        delegate_->checkPhotoDetailWithEidt(albumIndex(index), false);
    }
}
