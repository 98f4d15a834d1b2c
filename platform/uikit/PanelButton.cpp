/*
 * Draws the buttons that bars, alerts and action sheets paint for themselves, and runs an action
 * when a press is released inside. shape() builds the outline: an arrow for Back and a rounded
 * rectangle for every other look. fillBody paints a two-tone gradient and a border into that
 * outline, and drawRect then lays the image or the title over it. titleFont is used both for
 * measuring in fittingWidth and for drawing, so the measured width matches the drawn text. Each
 * setter stores its value and calls update(), and highlight changes repaint through
 * stateDidChange, so every change shows on the next paint.
 */
#include "platform/uikit/PanelButton.h"

#include "platform/uikit/Font.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace uikit {

namespace {

// The horizontal depth of the Back button's point. shape draws the tip across it, drawRect keeps
// text clear of it, and fittingWidth adds it less 4.
constexpr double kArrowWidth = 10;

// Bar looks share the smaller corner radius, the smaller title font and the light border on dark
// tints.
bool isBarLook(PanelButton::Look look) {
    return look == PanelButton::Look::BarBordered || look == PanelButton::Look::BarDone ||
           look == PanelButton::Look::BarPlain || look == PanelButton::Look::Back;
}

// Top and bottom colours of each look's body.
std::pair<QColor, QColor> bodyColours(PanelButton::Look look) {
    // Every enumerator has a case, so the grey fallback below is reached only for a value cast
    // into Look from outside the enumeration.
    switch (look) {
        case PanelButton::Look::BarBordered:
        case PanelButton::Look::Back:
            return {QColor(0x8d, 0xa1, 0xbd), QColor(0x4f, 0x6a, 0x92)};
        case PanelButton::Look::BarDone:
            return {QColor(0x6c, 0x9a, 0xf0), QColor(0x1f, 0x5a, 0xd8)};
        case PanelButton::Look::BarPlain:
            // BarPlain is never filled, because drawRect skips fillBody for it; the transparent
            // pair only keeps the table complete.
            return {Qt::transparent, Qt::transparent};
        case PanelButton::Look::Alert:
            return {QColor(0x8f, 0xa4, 0xc8), QColor(0x3f, 0x5a, 0x8f)};
        case PanelButton::Look::AlertCancel:
            return {QColor(0x6f, 0x80, 0xa0), QColor(0x2a, 0x3a, 0x60)};
        case PanelButton::Look::Sheet:
            return {QColor(0xfc, 0xfc, 0xfc), QColor(0xdc, 0xdc, 0xdc)};
        case PanelButton::Look::SheetCancel:
            return {QColor(0x5a, 0x5a, 0x5a), QColor(0x26, 0x26, 0x26)};
        case PanelButton::Look::SheetDestructive:
            return {QColor(0xf0, 0x5a, 0x5a), QColor(0xc0, 0x10, 0x10)};
    }
    return {Qt::gray, Qt::darkGray};
}

}  // namespace

// 60 by 30 is only a starting frame; fittingWidth gives the width a bar button's title needs.
PanelButton::PanelButton(const QString& title, Look look, View* superview)
    : Control(QRectF(0, 0, 60, 30), superview), title_(title), look_(look) {}

void PanelButton::setAction(std::function<void()> action) {
    // The action is moved into the handler, which drops the Control argument and calls it on a
    // release inside.
    addAction(ControlEventTouchUpInside, [action = std::move(action)](Control*) { action(); });
}

void PanelButton::setTitle(const QString& title) {
    title_ = title;
    update();
}

void PanelButton::setImage(const QImage& image) {
    image_ = image;
    update();
}

void PanelButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

QFont PanelButton::titleFont() const {
    // A one-sign title ("+") is drawn large enough to read as a symbol.
    bool symbol = title_.size() == 1 && !title_.at(0).isLetterOrNumber();
    // Bar titles are 12 points, or 20 for a lone non-alphanumeric sign; alert and sheet titles are
    // 18.
    return Font::boldSystemFont(isBarLook(look_) ? (symbol ? 20 : 12) : 18);
}

double PanelButton::fittingWidth() const {
    double content =
        image_.isNull() ? QFontMetricsF(titleFont()).horizontalAdvance(title_) : image_.width();
    // Example: a title 40 points wide needs 60 points, or 66 for Back (20 padding plus 10 - 4 for
    // the arrow); an 8-point title still gets the 32-point minimum.
    double width = content + 20 + (look_ == Look::Back ? kArrowWidth - 4 : 0);
    return std::max(width, 32.0);
}

QPainterPath PanelButton::shape() const {
    // The half-point inset puts the 1-point border on pixel centres and keeps it inside the
    // bounds.
    QRectF area = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // The Back outline runs from the tip at the left middle to kArrowWidth along the top and
    // bottom edges. Its right corners are rounded by quadratic curves whose control point is the
    // corner itself.
    if (look_ == Look::Back) {
        double radius = 4;
        path.moveTo(area.left(), area.center().y());
        path.lineTo(area.left() + kArrowWidth, area.top());
        path.lineTo(area.right() - radius, area.top());
        path.quadTo(area.topRight(), QPointF(area.right(), area.top() + radius));
        path.lineTo(area.right(), area.bottom() - radius);
        path.quadTo(area.bottomRight(), QPointF(area.right() - radius, area.bottom()));
        path.lineTo(area.left() + kArrowWidth, area.bottom());
        path.closeSubpath();
        return path;
    }
    // Bar buttons get 5-point corners; alert and sheet buttons get 9-point corners.
    double radius = isBarLook(look_) ? 5 : 9;
    path.addRoundedRect(area, radius, radius);
    return path;
}

void PanelButton::fillBody(QPainter& painter, const QPainterPath& path) const {
    auto [top, bottom] = bodyColours(look_);
    // Only bordered and back buttons take a tint. Its alpha is forced opaque so the bar cannot
    // show through, and two tones 25% lighter and darker are derived from it.
    if (tint_.isValid() && (look_ == Look::BarBordered || look_ == Look::Back)) {
        QColor opaque = tint_;
        opaque.setAlpha(255);
        top = opaque.lighter(125);
        bottom = opaque.darker(125);
    }
    // While pressed, both tones darken by 30%.
    if (isHighlighted()) {
        top = top.darker(130);
        bottom = bottom.darker(130);
    }
    // The stops at 0.5 and 0.51 make a near-hard split between a top half and a bottom half, each
    // shading slightly toward the middle.
    QLinearGradient gradient(0, 0, 0, bounds().height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(0.5, top.darker(108));
    gradient.setColorAt(0.51, bottom.lighter(108));
    gradient.setColorAt(1, bottom);
    painter.fillPath(path, gradient);
    // Sheet buttons get a grey outline; every other look gets a dark navy one.
    QColor border = look_ == Look::Sheet ? QColor(0x90, 0x90, 0x90) : QColor(0x20, 0x2a, 0x40);
    // A dark outline vanishes on a dark bar: there a light one draws the button's edge.
    if (isBarLook(look_) && tint_.isValid() && tint_.lightness() < 64)
        border = QColor(0x80, 0x80, 0x80);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

// BarPlain has no body; while pressed it only gets a translucent white wash.
void PanelButton::drawRect(QPainter& painter, const QRectF&) {
    QPainterPath path = shape();
    if (look_ != Look::BarPlain) {
        fillBody(painter, path);
    } else if (isHighlighted()) {
        painter.fillPath(path, QColor(255, 255, 255, 60));
    }
    // The content area clears the arrow on Back, and keeps 4 points from each side otherwise.
    QRectF textArea = bounds().adjusted(look_ == Look::Back ? kArrowWidth : 4, 0, -4, 0);
    // The body is already painted, so a disabled button dims only its image or title, to 40%.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    if (!image_.isNull()) {
        // An image replaces the title. It is fitted 4 points inside the content area with its
        // aspect kept, then centred.
        QImage image = image_.scaled(textArea.size().toSize() - QSize(4, 4), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        painter.drawImage(QPointF(textArea.center().x() - image.width() / 2.0,
                                  textArea.center().y() - image.height() / 2.0),
                          image);
        return;
    }
    QFont font = titleFont();
    painter.setFont(font);
    // A title wider than the area is cut at the right with an ellipsis.
    QString text = QFontMetricsF(font).elidedText(title_, Qt::ElideRight, textArea.width());
    bool darkText = look_ == Look::Sheet;
    // Light titles get a translucent dark copy drawn one point higher first, so the white text
    // sits on a shadow.
    if (!darkText) {
        painter.setPen(QColor(0, 0, 0, 110));
        painter.drawText(textArea.translated(0, -1), Qt::AlignCenter, text);
    }
    painter.setPen(darkText ? QColor(Qt::black) : QColor(Qt::white));
    painter.drawText(textArea, Qt::AlignCenter, text);
}

}  // namespace uikit
