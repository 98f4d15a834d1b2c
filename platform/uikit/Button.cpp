#include "platform/uikit/Button.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace uikit {

namespace {

const QColor kRoundedRectTitle(50, 79, 133);
const QColor kRoundedRectBorder(150, 150, 150);
const QColor kPressedTop(5, 140, 245);
const QColor kPressedBottom(1, 93, 230);

// Where a piece of `length` starts along an axis of the content rectangle.
double alignedStart(double start, double extent, double length, int alignment) {
    switch (alignment) {
        case 1:  // leading (left / top)
            return start;
        case 2:  // trailing (right / bottom)
            return start + extent - length;
        default:  // centre; fill starts at the start with the whole extent
            return alignment == 3 ? start : start + (extent - length) / 2;
    }
}

QRectF moved(const QRectF& rect, const QMarginsF& insets) {
    return rect.adjusted(insets.left(), insets.top(), -insets.right(), -insets.bottom());
}

}  // namespace

Button::Button(const QRectF& frame, View* superview, ButtonType type)
    : Control(frame, superview), type_(type) {
    imageView_ = new ImageView(QRectF(), this);
    imageView_->setContentMode(ContentMode::ScaleToFill);
    titleLabel_ = new Label(QRectF(), this);
    titleLabel_->setBackgroundColor(Qt::transparent);
    titleLabel_->setFont(Font::boldSystemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    if (type_ == ButtonType::RoundedRect) {
        titleColors_[ControlStateNormal] = kRoundedRectTitle;
        titleColors_[ControlStateHighlighted] = Qt::white;
    } else {
        titleColors_[ControlStateNormal] = Qt::white;
    }
    refreshContent();
}

Button* Button::buttonWithType(ButtonType type) {
    return new Button(QRectF(), nullptr, type);
}

template <typename Value>
Value Button::valueFor(const std::map<unsigned, Value>& values, unsigned state) {
    auto found = values.find(state);
    if (found == values.end() && (state & ControlStateHighlighted) != 0) {
        found = values.find(ControlStateHighlighted);  // highlighted and selected
    }
    if (found == values.end()) {
        found = values.find(ControlStateNormal);
    }
    return found != values.end() ? found->second : Value();
}

void Button::setTitle(const QString& title, unsigned state) {
    titles_[state] = title;
    refreshContent();
}

QString Button::titleForState(unsigned state) const {
    return valueFor(titles_, state);
}

void Button::setTitleColor(const QColor& color, unsigned state) {
    titleColors_[state] = color;
    refreshContent();
}

QColor Button::titleColorForState(unsigned state) const {
    return valueFor(titleColors_, state);
}

void Button::setTitleShadowColor(const QColor& color, unsigned state) {
    titleShadowColors_[state] = color;
    refreshContent();
}

QColor Button::titleShadowColorForState(unsigned state) const {
    return valueFor(titleShadowColors_, state);
}

void Button::setImage(const Image& image, unsigned state) {
    images_[state] = image;
    refreshContent();
}

Image Button::imageForState(unsigned state) const {
    return valueFor(images_, state);
}

void Button::setBackgroundImage(const Image& image, unsigned state) {
    backgroundImages_[state] = image;
    refreshContent();
}

Image Button::backgroundImageForState(unsigned state) const {
    return valueFor(backgroundImages_, state);
}

void Button::setContentEdgeInsets(const QMarginsF& insets) {
    contentInsets_ = insets;
    refreshContent();
}

void Button::setTitleEdgeInsets(const QMarginsF& insets) {
    titleInsets_ = insets;
    refreshContent();
}

void Button::setImageEdgeInsets(const QMarginsF& insets) {
    imageInsets_ = insets;
    refreshContent();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsWhenHighlighted_ = adjusts;
    refreshContent();
}

void Button::setAdjustsImageWhenDisabled(bool adjusts) {
    adjustsWhenDisabled_ = adjusts;
    refreshContent();
}

QRectF Button::backgroundRectForBounds(const QRectF& bounds) const {
    return bounds;
}

QRectF Button::contentRectForBounds(const QRectF& bounds) const {
    return bounds.marginsRemoved(contentInsets_);
}

QSizeF Button::titleSize() const {
    QString title = currentTitle();
    if (title.isEmpty()) {
        return QSizeF(0, 0);
    }
    return StringDrawing::sizeWithFont(title, titleLabel_->font());
}

QSizeF Button::imageSize(const QRectF& contentRect) const {
    QSizeF size = currentImage().size();
    return QSizeF(std::min(size.width(), std::max(0.0, contentRect.width())),
                  std::min(size.height(), std::max(0.0, contentRect.height())));
}

QRectF Button::imageRectForContentRect(const QRectF& contentRect) const {
    QSizeF image = imageSize(contentRect);
    if (image.isEmpty()) {
        return moved(QRectF(contentRect.center(), QSizeF(0, 0)), imageInsets_);
    }
    QSizeF title = titleSize();
    double width = std::min(contentRect.width(), image.width() + title.width());
    int horizontal = static_cast<int>(contentHorizontalAlignment());
    int vertical = static_cast<int>(contentVerticalAlignment());
    double x = alignedStart(contentRect.x(), contentRect.width(), width, horizontal);
    double y = alignedStart(contentRect.y(), contentRect.height(), image.height(), vertical);
    double height = vertical == 3 ? contentRect.height() : image.height();
    return moved(QRectF(x, y, image.width(), height), imageInsets_);
}

QRectF Button::titleRectForContentRect(const QRectF& contentRect) const {
    QSizeF title = titleSize();
    if (title.isEmpty()) {
        return moved(QRectF(contentRect.center(), QSizeF(0, 0)), titleInsets_);
    }
    QSizeF image = imageSize(contentRect);
    double available = std::max(0.0, contentRect.width() - image.width());
    double titleWidth = std::min(title.width(), available);
    int horizontal = static_cast<int>(contentHorizontalAlignment());
    int vertical = static_cast<int>(contentVerticalAlignment());
    double start =
        alignedStart(contentRect.x(), contentRect.width(), image.width() + titleWidth, horizontal);
    if (horizontal == 3) {
        titleWidth = available;
    }
    double y = alignedStart(contentRect.y(), contentRect.height(), title.height(), vertical);
    double height = vertical == 3 ? contentRect.height() : title.height();
    return moved(QRectF(start + image.width(), y, titleWidth, height), titleInsets_);
}

QSizeF Button::sizeThatFits(const QSizeF&) const {
    QSizeF image = currentImage().size();
    QSizeF title = titleSize();
    QSizeF content(image.width() + title.width(), std::max(image.height(), title.height()));
    QSizeF background = currentBackgroundImage().size();
    return QSizeF(std::max(content.width() + contentInsets_.left() + contentInsets_.right(),
                           background.width()),
                  std::max(content.height() + contentInsets_.top() + contentInsets_.bottom(),
                           background.height()));
}

void Button::stateDidChange() {
    refreshContent();
}

void Button::layoutSubviews() {
    QRectF content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

Image Button::adjusted(const Image& image, bool hasOwnForState) const {
    bool darken = isHighlighted() && adjustsWhenHighlighted_ && !hasOwnForState;
    bool fade = !isEnabled() && adjustsWhenDisabled_ && !hasOwnForState;
    if (image.isNull() || (!darken && !fade)) {
        return image;
    }
    QImage pixels = image.qImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&pixels);
    if (darken) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(pixels.rect(), QColor(0, 0, 0, 90));
    }
    if (fade) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(pixels.rect(), QColor(0, 0, 0, 128));
    }
    painter.end();
    Image result(pixels, image.scale());
    return image.isStretchable()
               ? result.stretchableImage(image.leftCapWidth(), image.topCapHeight())
               : result;
}

void Button::refreshContent() {
    unsigned current = state();
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    QColor shadow = titleShadowColorForState(current);
    titleLabel_->setShadowColor(shadow);
    imageView_->setImage(
        adjusted(currentImage(), current != ControlStateNormal && images_.count(current) != 0));
    setNeedsLayout();
    layoutIfNeeded();
    update();
}

void Button::drawRoundedRect(QPainter& painter) const {
    QRectF panel = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(panel, 9, 9);
    if (isHighlighted()) {
        QLinearGradient gradient(panel.topLeft(), panel.bottomLeft());
        gradient.setColorAt(0, kPressedTop);
        gradient.setColorAt(1, kPressedBottom);
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, Qt::white);
    }
    painter.setPen(QPen(kRoundedRectBorder, 1));
    painter.drawPath(path);
}

void Button::drawRect(QPainter& painter, const QRectF&) {
    if (type_ == ButtonType::RoundedRect) {
        drawRoundedRect(painter);
    }
    unsigned current = state();
    Image background =
        adjusted(currentBackgroundImage(),
                 current != ControlStateNormal && backgroundImages_.count(current) != 0);
    background.drawInRect(painter, backgroundRectForBounds(bounds()));
}

}  // namespace uikit
