/*
 * Draws and lays out a button. Per-state titles, colours and images sit in maps keyed by state
 * bits and are looked up by valueFor. Every setter, and every state change reported by Control,
 * runs refreshContent. refreshContent pushes the current state's title, colours and adjusted image
 * into the child label and image view, then lays them out at once. layoutSubviews places the two
 * children side by side with layoutPair, while drawRect paints the rounded panel and the
 * background image behind them.
 */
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

// Colours of a RoundedRect button: the normal title, the panel border, and the top and bottom of
// the pressed gradient.
const QColor kRoundedRectTitle(50, 79, 133);
const QColor kRoundedRectBorder(150, 150, 150);
const QColor kPressedTop(5, 140, 245);
const QColor kPressedBottom(1, 93, 230);

// Where a piece of `length` starts along an axis of the content rectangle.
double alignedStart(double start, double extent, double length, int alignment) {
    // The alignment values follow the content alignment enums: 1 is Left/Top, 2 is Right/Bottom, 3
    // is Fill and 0 is Center. For example, start 0, extent 100, length 70 gives 0 for leading, 30
    // for trailing and 15 for centre.
    switch (alignment) {
        case 1:  // leading (left / top)
            return start;
        case 2:  // trailing (right / bottom)
            return start + extent - length;
        default:  // centre; fill starts at the start with the whole extent
            return alignment == 3 ? start : start + (extent - length) / 2;
    }
}

}  // namespace

Button::Button(const QRectF& frame, View* superview, ButtonType type)
    : Control(frame, superview), type_(type) {
    // The image view is created before the title label, so the title label is the later of the two
    // child views.
    imageView_ = new ImageView(QRectF(), this);
    imageView_->setContentMode(ContentMode::ScaleToFill);
    titleLabel_ = new Label(QRectF(), this);
    titleLabel_->setBackgroundColor(Qt::transparent);
    titleLabel_->setFont(Font::boldSystemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    // Only RoundedRect gets a white highlighted title, shown on the blue pressed panel. A Custom
    // button has only a normal colour, which every state falls back to.
    if (type_ == ButtonType::RoundedRect) {
        titleColors_[ControlStateNormal] = kRoundedRectTitle;
        titleColors_[ControlStateHighlighted] = Qt::white;
    } else {
        titleColors_[ControlStateNormal] = Qt::white;
    }
    // Applies the initial state at once, so the children show the defaults before any setter is
    // called.
    refreshContent();
}

Button* Button::buttonWithType(ButtonType type) {
    return new Button(QRectF(), nullptr, type);
}

// Lookup order: the exact state, then plain Highlighted if the highlighted bit is set, then
// Normal, else a default-constructed value (empty string, invalid colour, null image). For
// example, highlighted and selected (5) with no entry tries 1, then 0. Disabled and selected (6)
// goes straight to Normal.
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

// Each setter stores the value for exactly `state` and refreshes, so a change to the current state
// shows immediately.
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

// An empty title measures as zero, so it takes no width in the layout.
QSizeF Button::titleSize() const {
    QString title = currentTitle();
    if (title.isEmpty()) {
        return QSizeF(0, 0);
    }
    return StringDrawing::sizeWithFont(title, titleLabel_->font());
}

// The image is clipped to the content rectangle, and a negative width or height counts as 0. A
// 40x40 image in a 30x50 area becomes 30x40.
QSizeF Button::imageSize(const QRectF& contentRect) const {
    QSizeF size = currentImage().size();
    return QSizeF(std::min(size.width(), std::max(0.0, contentRect.width())),
                  std::min(size.height(), std::max(0.0, contentRect.height())));
}

// The title gets only the width the image leaves. In an area 100 wide at x 0, an image 20 wide and
// a title 50 wide, centring puts the image at 15 and the title at 35; Left gives 0 and Right gives
// 30. With Fill the title widens to 80 and the pair starts at 0. Vertical Fill gives both pieces
// the whole area height. A missing piece gets a zero-size rectangle at the area's centre.
Button::PairLayout Button::layoutPair(const QRectF& area) const {
    QSizeF image = imageSize(area);
    QSizeF title = titleSize();
    double titleWidth = std::min(title.width(), std::max(0.0, area.width() - image.width()));
    int horizontal = static_cast<int>(contentHorizontalAlignment());
    int vertical = static_cast<int>(contentVerticalAlignment());
    if (horizontal == 3 && !title.isEmpty()) {
        titleWidth = std::max(0.0, area.width() - image.width());  // fill: the title takes the rest
    }
    double x = alignedStart(area.x(), area.width(), image.width() + titleWidth, horizontal);
    auto placedDown = [&](double height) {
        return vertical == 3
                   ? std::pair(area.y(), area.height())
                   : std::pair(alignedStart(area.y(), area.height(), height, vertical), height);
    };
    PairLayout pair;
    auto [imageY, imageHeight] = placedDown(image.height());
    pair.image = image.isEmpty() ? QRectF(area.center(), QSizeF(0, 0))
                                 : QRectF(x, imageY, image.width(), imageHeight);
    auto [titleY, titleHeight] = placedDown(title.height());
    pair.title = title.isEmpty() ? QRectF(area.center(), QSizeF(0, 0))
                                 : QRectF(x + image.width(), titleY, titleWidth, titleHeight);
    return pair;
}

// The whole pair is laid out in the area shrunk by imageInsets_ and only the image rectangle is
// kept, so those insets move only the image. The title rectangle below is computed the same way
// with titleInsets_.
QRectF Button::imageRectForContentRect(const QRectF& contentRect) const {
    return layoutPair(contentRect.marginsRemoved(imageInsets_)).image;
}

QRectF Button::titleRectForContentRect(const QRectF& contentRect) const {
    return layoutPair(contentRect.marginsRemoved(titleInsets_)).title;
}

// Ignores the offered size and uses the unclipped image size. It returns the larger of content
// plus insets and the background image. For example, an image of 20x20, a title of 60x18 and
// insets of 5 on each side give 90x30, which a 100x44 background raises to 100x44.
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

// Darkening and fading apply only when the state has no image of its own; both can apply at once.
// SourceAtop tints only pixels that are already there, so transparent parts stay clear.
// DestinationIn with alpha 128 roughly halves every pixel's alpha. A stretchable image keeps its
// caps after the change.
Image Button::adjusted(const Image& image, bool hasOwnForState) const {
    bool darken = isHighlighted() && adjustsWhenHighlighted_ && !hasOwnForState;
    bool fade = !isEnabled() && adjustsWhenDisabled_ && !hasOwnForState;
    if (image.isNull() || (!darken && !fade)) {
        return image;
    }
    // The image is converted to premultiplied ARGB so QPainter can draw into it with these
    // composition modes.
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

// Runs after every setter and state change. The title and image size may have changed, so layout
// runs at once instead of waiting, and update schedules a repaint for the panel and background.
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
    // Insetting by half a pixel puts the 1-pixel border on pixel centres, so it is not cut off at
    // the bounds.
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

// The rounded panel is painted first, so a background image lands on top of it. The background
// image is darkened or faded by the same rule as the image.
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
