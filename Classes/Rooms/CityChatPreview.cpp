#include "Classes/Rooms/CityChatPreview.h"

#include <QMouseEvent>
#include <QPointer>

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

// Right of the caption, which it must not cover.
const QRectF kBubbleFrame(86, 6, 226, 32);
constexpr double kBubbleCentreX = 199;
constexpr double kBubbleRestY = 22;
constexpr double kBubbleOutY = -22;
constexpr double kBubbleBelowY = 82;

}  // namespace

CityChatPreview::CityChatPreview(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview) {
    background_ = new uikit::ImageView(bounds(), this);
    background_->setImage(uikit::Image::named("city_bluebar_bottom.png").stretchableImage(2, 0));
    background_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                     uikit::AutoresizingFlexibleHeight);
    // The picture square above its caption; both left of the bubble.
    auto* icon = new uikit::ImageView(QRectF(37, 3, 24, 24), this);
    icon->setObjectName(QStringLiteral("cityRoomIcon"));
    icon->setImage(uikit::Image::named("city_news.png"));
    // White on the blue bar; room for the short caption in any CJK font, under the picture.
    auto* label = new uikit::Label(QRectF(8, 28, 76, 16), this);
    label->setObjectName(QStringLiteral("cityRoomCaption"));
    label->setTextColor(Qt::white);
    label->setTextAlignment(uikit::TextAlignment::Center);
    label->setFont(uikit::Font::systemFont(10));
    label->setBackgroundColor(Qt::transparent);
    label->setText(foundation::localized("SomeCityChatRoom"));
}

void CityChatPreview::setTextBGImage(const uikit::Image& image) {
    textBGImage_ = image;
    if (bubble_ && !isSelect_)
        bubble_->setImage(image);
}

void CityChatPreview::setSelectImage(const uikit::Image& image) {
    selectImage_ = image;
    if (bubble_ && isSelect_)
        bubble_->setImage(image);
}

void CityChatPreview::buildBubble() {
    bubble_ = new uikit::ImageView(kBubbleFrame, this);
    bubble_->setImage(textBGImage_);
    // Just above the background, below the icon and its caption.
    bubble_->lower();
    background_->lower();
    msgPreview_ = new uikit::Label(QRectF(18, 0, 190, 28), bubble_);
    msgPreview_->setBackgroundColor(Qt::transparent);
    msgPreview_->setFont(uikit::Font::systemFont(12));
    msgPreview_->setObjectName("cityPreviewText");
    // The bubble slides out of the banner's edges, which cut it off.
    setClipsToBounds(true);
}

void CityChatPreview::setMsgStr(const QString& text) {
    if (!bubble_)
        buildBubble();
    const bool first = !hasText_;
    msgStr_ = text;
    hasText_ = true;
    if (first) {
        msgPreview_->setText(text);
        return;
    }
    // A newer text that comes while the bubble slides is the one it brings back.
    const QPointer<CityChatPreview> self(this);
    uikit::Animation::animate(
        kSlideOutSeconds,
        [this] {
            QRectF frame = bubble_->frame();
            frame.moveCenter(QPointF(kBubbleCentreX, kBubbleOutY));
            bubble_->setFrame(frame);
        },
        [self](bool) {
            if (self)
                self->slideIn();
        },
        QEasingCurve::Linear);
}

void CityChatPreview::slideIn() {
    QRectF frame = bubble_->frame();
    frame.moveCenter(QPointF(kBubbleCentreX, kBubbleBelowY));
    bubble_->setFrame(frame);
    msgPreview_->setText(msgStr_);
    uikit::Animation::animate(
        kSlideInSeconds,
        [this] {
            QRectF rest = bubble_->frame();
            rest.moveCenter(QPointF(kBubbleCentreX, kBubbleRestY));
            bubble_->setFrame(rest);
        },
        {}, QEasingCurve::Linear);
}

void CityChatPreview::mousePressEvent(QMouseEvent* event) {
    isSelect_ = true;
    if (bubble_)
        bubble_->setImage(selectImage_);
    event->accept();
}

void CityChatPreview::mouseReleaseEvent(QMouseEvent* event) {
    isSelect_ = false;
    if (bubble_)
        bubble_->setImage(textBGImage_);
    event->accept();
    if (rect().contains(event->position().toPoint()) && touchAction_)
        touchAction_();
}
