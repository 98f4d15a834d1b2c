/*
 * Shows a picture message as an image button. setBtnWithImagePath loads the file with a
 * preview-sized bound and makes the cell 30 taller than the picture. It puts the bubble at a fixed
 * right edge for own messages, with the status label and accessory left of it, or at a fixed left
 * edge for the peer's. setFilePriviewWithMessageStatus shows a fixed-size placeholder instead.
 * While sending, a shade covers exactly the drawn picture until all bytes are sent.
 */
#include "Classes/Chat/Cells/ImageMessageCell.h"

#include "Classes/Chat/FilePasteboard.h"
#include "Classes/Chat/Cells/UploadProgressView.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Support/PicturePreview.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

namespace {

constexpr double kPlaceholderHeight = 140;
// Image insets (left, top, right, bottom): the tail's side keeps the picture off the tail.
const QMarginsF kOwnImageInsets(2, 1, 12, 2);
const QMarginsF kOtherImageInsets(10, 1, 2, 2);

}  // namespace

ImageMessageCell::ImageMessageCell(const QString& reuseIdentifier)
    : ChatMessageBaseCell(reuseIdentifier),
      bubble_(new uikit::Button(QRectF(), contentView())),
      accessory_(new uikit::Button(QRectF(0, 0, 20, 20), contentView())),
      status_(makeStatusLabel()),
      progress_(new UploadProgressView(contentView())) {
    // A long press on the bubble opens the copy menu for the current preview path.
    addLongPress(bubble_, [this] { CopyImageMessage(); });
    accessory_->setHidden(true);
    progress_->setBackgroundColor(QColor(0, 0, 0, 77));
    progress_->setTag(kProgressViewTag);
    progress_->setHidden(true);
}

void ImageMessageCell::setBtnWithImagePath(const QString& path) {
    // Shown no larger than a preview, whatever the file holds, and decoded at that size.
    const uikit::Image picture =
        uikit::Image::withContentsOfFile(path, QSize(PicturePreview::kSide, PicturePreview::kSide));
    const QSizeF size = picture.size();
    double w = size.width();
    double h = size.height();
    // The cell is 30 taller than the picture; the bubble starts 10 down and is 10 taller than the
    // picture.
    setHeight(h + 30);
    if (messageFrom_) {
        // The own bubble's right edge stays at 266 whatever the width: w = 100 gives x 146 and
        // width 120. The accessory's centre at 230 − w sits 16 points left of the bubble.
        bubble_->setFrame(QRectF(246 - w, 10, w + 20, h + 10));
        bubble_->setImageEdgeInsets(kOwnImageInsets);
        placeStatusLabel(status_, bubble_->frame(), true, (h + 30) / 2);
        accessory_->setCenter(QPointF(230 - w, (h + 30) / 2));
    } else {
        bubble_->setFrame(QRectF(56, 10, w + 20, h + 10));
        bubble_->setImageEdgeInsets(kOtherImageInsets);
    }
    bubble_->setBackgroundImage(messageFrom_ ? BG_normal_self() : BG_normal_other());
    bubble_->setBackgroundImage(messageFrom_ ? BG_press_self() : BG_press_other(),
                                uikit::ControlStateHighlighted);
    bubble_->setImage(picture);
    // The path is stored after the picture is set; copy and the copy menu use it.
    previewPath_ = path;
}

void ImageMessageCell::setFilePriviewWithMessageStatus(int status) {
    setHeight(kPlaceholderHeight);
    bubble_->setFrame(QRectF(54, 10, 116, 90));
    bubble_->setBackgroundImage(BG_normal_other());
    // The placeholder has no pressed background.
    bubble_->setBackgroundImage({}, uikit::ControlStateHighlighted);
    bubble_->setImageEdgeInsets(kOtherImageInsets);
    switch (status) {
        case ChatMessageStatusFileAnnounced:
            bubble_->setImage(uikit::Image::named("chatting_picture_loading.png"));
            break;
        case ChatMessageStatusCancelled:
            bubble_->setImage(uikit::Image::named("chatting_picture_canceled.png"));
            break;
        case ChatMessageStatusDownloadFailed:
            bubble_->setImage(uikit::Image::named("chatting_picture_failure.png"));
            // Only the failure placeholder moves the accessory, just right of the bubble spanning
            // 54 to 170; whether it is shown is left to the caller.
            accessory_->setCenter(QPointF(184, 50));
            break;
        default:
            bubble_->setImage({});
            break;
    }
}

void ImageMessageCell::updateFileProgress(qint64 sent, qint64 fileSize) {
    // When sent equals or exceeds fileSize, the send counts as done; 0 of 0 included.
    if (sent < fileSize) {
        uploadProgressViewSetHidden(false);
        progress_->updateWithSendSize(sent, fileSize);
    } else {
        accessory_->setHidden(true);
        progress_->setHidden(true);
    }
}

void ImageMessageCell::uploadProgressViewSetHidden(bool hidden) {
    if (!hidden) {
        // Exactly over the picture as the bubble draws it.
        QRectF picture =
            bubble_->imageRectForContentRect(bubble_->contentRectForBounds(bubble_->bounds()));
        progress_->updateWithFrame(picture.translated(bubble_->frame().topLeft()));
    }
    progress_->setHidden(hidden);
}

void ImageMessageCell::copy() {
    FilePasteboard::copyFile(previewPath_, ChatMessageTypeImage);
}

void ImageMessageCell::CopyImageMessage() {
    showCopyMenu(bubble_, previewPath_, ChatMessageTypeImage);
}

void ImageMessageCell::editingChanged(bool editing) {
    // The bubble and accessory both ignore taps while editing.
    bubble_->setUserInteractionEnabled(!editing);
    accessory_->setUserInteractionEnabled(!editing);
}
