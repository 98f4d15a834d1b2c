/*
 * Shows a friend request or notice as a link-text bubble beside the avatar.
 * setFriendRequstViewTypeAndMsg measures the message at a fixed width. By the request's type, it
 * then shows or hides the two buttons, sizes the bubble around the text and sets the cell's
 * height; a pending request gets extra room below for the buttons. The requester's name becomes
 * the only link when its range lies inside the message. The buttons start hidden, and only a
 * pending request reveals them.
 */
#include "Classes/Chat/Cells/FriendRequestCell.h"

#include "Classes/Chat/Cells/CQLinkTextView.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"

#include <algorithm>

namespace {

const QString kFontName = QStringLiteral("Helvetica-Light");
constexpr double kFontSize = 16;
// The width the message is measured at; the resulting size drives the bubble's frame for every
// type.
constexpr double kMeasureWidth = 180;
// Text margins (left, top, right, bottom); a waiting request keeps room for its buttons.
const QMarginsF kMeasureInsets(16, 6, 10, 6);
const QMarginsF kPendingInsets(16, 6, 50, 6);
constexpr double kPendingHeight = 120;
constexpr double kAnsweredHeight = 70;
constexpr double kButtonSpace = 50;

uikit::Button* requestButton(const QRectF& frame, const char* titleKey, uikit::View* superview) {
    // Both buttons share one stretched background and start hidden.
    auto* button = new uikit::Button(frame, superview);
    button->setBackgroundImage(
        uikit::Image::named("accept_btn_normal.png").stretchableImage(6, 18));
    button->setTitle(foundation::localized(titleKey));
    button->setHidden(true);
    return button;
}

}  // namespace

FriendRequestCell::FriendRequestCell(const QString& reuseIdentifier,
                                     CQLinkTextViewDelegate* delegate)
    : ChatMessageBaseCell(reuseIdentifier),
      requestView_(new CQLinkTextView(QRectF(54, 10, 232, 90), contentView())),
      accept_(requestButton(QRectF(75, 54, 90, 30), "AcceptBtnTitle", contentView())),
      refuse_(requestButton(QRectF(180, 54, 90, 30), "RefuseBtnTitle", contentView())) {
    requestView_->setTextColor(QColor(50, 50, 50));
    requestView_->setFontName(kFontName);
    requestView_->setFontSize(kFontSize);
    requestView_->setEnabledCopy(false);
    requestView_->setCanCopyLink(false);
    requestView_->setDelegate(delegate);
    requestView_->setHighlightColor(QColor::fromRgbF(0.8, 0.8, 0.8));
    requestView_->setBackgroundImage(BG_normal_other());
    requestView_->setHighlightImage(BG_press_other());
    requestView_->setBackgroundColor(Qt::transparent);
}

void FriendRequestCell::setFriendRequstViewTypeAndMsg(int type, const QString& message,
                                                      const TextRange& nameRange) {
    // The message is measured at 180 points wide with kMeasureInsets, and its width and height
    // size the bubble below.
    QSizeF size = CQLinkTextView::measureFrameHeightForText(message, kFontName, kFontSize,
                                                            kMeasureWidth, kMeasureInsets);
    double w = size.width();
    double h = size.height();
    double bottomSpace = 0;
    if (type == FriendRequestPending) {
        accept_->setHidden(false);
        refuse_->setHidden(false);
        requestView_->setContentEdgeInsets(kPendingInsets);
        // A pending bubble is at least 230 wide and 50 taller than the text, so the buttons,
        // centred 36 below the text's height, land inside it. For example, h = 40 gives a bubble
        // from y 10 to 100 with the 30-point buttons centred at y 76.
        requestView_->setFrame(QRectF(54, 10, std::max(w + 40, 230.0), h + 50));
        accept_->setCenter(QPointF(120, h + 36));
        refuse_->setCenter(QPointF(225, h + 36));
        // The pending height is fixed at 120 whatever the text's height.
        setHeight(kPendingHeight);
        bottomSpace = kButtonSpace;
    } else if (type == FriendRequestRefused || type == FriendRequestAccepted ||
               type == FriendRequestAddedWithoutRequest) {
        accept_->setHidden(true);
        refuse_->setHidden(true);
        requestView_->setContentEdgeInsets(kMeasureInsets);
        requestView_->setFrame(QRectF(54, 10, w, h));
        setHeight(kAnsweredHeight);
    }
    // A name the screen did not find in the message (its range outside the text) is no link.
    bool nameInMessage = nameRange.location >= 0 && nameRange.length > 0 &&
                         nameRange.location + nameRange.length <= message.size();
    QList<CQStyleString> links;
    if (nameInMessage) {
        links.append({message.sliced(nameRange.location, nameRange.length), nameRange});
    }
    requestView_->setExternalFilter(true);
    requestView_->setLinks(links);
    requestView_->setBottomSpace(bottomSpace);
    requestView_->setText(message);
}

void FriendRequestCell::layoutSubviews() {
    // The table cell's own layout runs first, then layoutSubviewWithMessageForm(false) places the
    // message parts.
    TableViewCell::layoutSubviews();
    layoutSubviewWithMessageForm(false);
}

void FriendRequestCell::editingChanged(bool editing) {
    // Only the avatar stops taking taps while editing; the bubble and buttons are left as they
    // are.
    avatarView()->setUserInteractionEnabled(!editing);
}
