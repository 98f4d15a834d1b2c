/*
 * Lays out a voice bubble's title and icon by side, and lays them out again whenever the side
 * changes. Own clips put the length label at the left and the icon 40 points from the right edge;
 * other clips mirror this.
 */
#include "Classes/Chat/Cells/VoiceBtn.h"

#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

VoiceBtn::VoiceBtn(const QRectF& frame, uikit::View* superview) : Button(frame, superview) {}

void VoiceBtn::setMessageFrome(bool own) {
    messageFrome_ = own;
    layoutSubviews();
}

void VoiceBtn::layoutSubviews() {
    Button::layoutSubviews();
    double width = bounds().width();
    double middle = bounds().height() / 2;
    uikit::ImageView* icon = imageView();
    // The icon is sized to its image first, so the setCenter calls below only move it.
    icon->setFrame(QRectF(QPointF(0, 0), icon->sizeThatFits({})));
    if (messageFrome_) {
        titleLabel()->setFrame(QRectF(10, 8, 44, 24));
        icon->setCenter(QPointF(width - 40, middle));
    } else {
        titleLabel()->setFrame(QRectF(width - 54, 8, 44, 24));
        icon->setCenter(QPointF(36, middle));
    }
}
