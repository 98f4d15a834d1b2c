/*
 * Builds the row's subviews once and gives them fixed places: the avatar, two labels to its right,
 * the friend mark as the accessory view, and a signature bubble placed on the cell itself.
 * setSingnature measures the text and sizes the bubble so its right edge stays at SignatureRight
 * whatever the text's length. layoutSubviews puts the avatar and labels back on their fixed frames
 * after the base cell lays out.
 */
#include "Classes/People/OnlineUserCell.h"

#include "Classes/Widgets/BackImageLabel.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"

namespace {

// The height the signature bubble is centred in.
constexpr double kRowHeight = 54;
constexpr double kTextInset = 5;
// The bubble image keeps 10 points at each end unscaled when it stretches.
constexpr int kBubbleCap = 10;
constexpr double kAvatarCornerRadius = 4;

// Shared setup for both text labels: a system font of `size`, left aligned, on a transparent
// background.
uikit::Label* rowLabel(const QRectF& frame, double size, const QColor& color, uikit::View* parent) {
    auto* label = new uikit::Label(frame, parent);
    label->setFont(uikit::Font::systemFont(size));
    label->setTextColor(color);
    label->setBackgroundColor(Qt::transparent);
    label->setTextAlignment(uikit::TextAlignment::Left);
    return label;
}

}  // namespace

OnlineUserCell::OnlineUserCell(const QString& reuseIdentifier)
    : uikit::TableViewCell(Style::Subtitle, reuseIdentifier),
      imageView_(new uikit::ImageView(QRectF(6, 8, 46, 46), contentView())),
      textLabel_(
          rowLabel(QRectF(62, 10, 110, 24), 17, QColor::fromRgbF(0.11, 0.55, 0.79), contentView())),
      // Dark enough to read on the row's blue bar.
      detailTextLabel_(
          rowLabel(QRectF(62, 34, 110, 24), 14, QColor(0x5A, 0x64, 0x6E), contentView())),
      checkFriendsInfo_(new uikit::ImageView(QRectF(0, 0, 28, 28))),
      signatureLab_(new BackImageLabel(QRectF(), this)) {
    imageView_->setCornerRadius(kAvatarCornerRadius);
    imageView_->setClipsToBounds(true);
    checkFriendsInfo_->setObjectName(QStringLiteral("checkFriendsInfo"));
    // As the accessory view, the mark is kept and positioned at the right by the cell.
    setAccessoryView(checkFriendsInfo_);

    // On the cell itself: the bubble's right end reaches past the content's edge, which leaves
    // room for the mark.
    signatureLab_->setObjectName(QStringLiteral("signatureLab"));
    signatureLab_->setFont(uikit::Font::systemFont(14));
    signatureLab_->setTextColor(Qt::gray);
    signatureLab_->setBackgroundColor(Qt::transparent);
    // Zero lines lets the text wrap to as many lines as the frame holds; tail truncation ends any
    // overflow with an ellipsis.
    signatureLab_->setNumberOfLines(0);
    signatureLab_->setLineBreakMode(uikit::LineBreakMode::TailTruncation);
    signatureLab_->setTextEdgeInsets(QMarginsF(kTextInset, 0, kTextInset, 0));
    signatureLab_->setBackGroundImage(
        uikit::Image::named(QStringLiteral("friendsearch_sign_bg.png"))
            .stretchableImage(kBubbleCap, kBubbleCap));
    // Hidden until setSingnature receives non-empty text.
    signatureLab_->setHidden(true);
}

void OnlineUserCell::setSingnature(const QString& signature) {
    // An empty signature would leave an empty bubble: it is hidden as a missing one is.
    if (signature.isEmpty()) {
        signatureLab_->setHidden(true);
        return;
    }
    signatureLab_->setHidden(false);
    // Measured with character wrapping in a SignatureWidth by SignatureHeight box, so the measured
    // height never exceeds 44.
    const QSizeF text = uikit::StringDrawing::sizeWithFont(signature, signatureLab_->font(),
                                                           QSizeF(SignatureWidth, SignatureHeight),
                                                           uikit::LineBreakMode::CharacterWrap);
    // A text measuring 80×17 gives x = 278 − 10 − 80 = 188, y = (54 − 17) / 2 = 18.5, width 90 and
    // height 25, so the right edge lands at 278. The extra 10 in width covers the two 5-point text
    // insets.
    signatureLab_->setFrame(QRectF(SignatureRight - 10 - text.width(),
                                   (kRowHeight - text.height()) / 2, text.width() + 10,
                                   text.height() + 8));
    signatureLab_->setText(signature);
}

void OnlineUserCell::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    // Reapplied after the base class lays out, so the constructor's fixed frames hold on every
    // layout pass.
    imageView_->setFrame(QRectF(6, 8, 46, 46));
    textLabel_->setFrame(QRectF(62, 10, 110, 24));
    detailTextLabel_->setFrame(QRectF(62, 34, 110, 24));
}
