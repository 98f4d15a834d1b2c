/*
 * Draws a label's text, choosing font, layout and colour at draw time. drawRect asks
 * textRectForBounds for a vertically centred rectangle and passes it to drawTextInRect. Both go
 * through fontForDrawing, which may shrink the font for one-line labels. Line layouts come from
 * StringDrawing and are kept by linesFor in a two-entry cache, so repeated draws reuse them. Each
 * setter except setText repaints unconditionally.
 */
#include "platform/uikit/Label.h"

#include "platform/uikit/Font.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace uikit {

Label::Label(const QRectF& frame, View* superview)
    : View(frame, superview), font_(Font::systemFont(17)) {
    setBackgroundColor(Qt::white);
    setUserInteractionEnabled(false);
}

void Label::setText(const QString& text) {
    // Setting the same text again causes no repaint.
    if (text_ != text) {
        text_ = text;
        update();
    }
}

void Label::setFont(const QFont& font) {
    font_ = font;
    update();
}

void Label::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void Label::setHighlightedTextColor(const QColor& color) {
    highlightedTextColor_ = color;
    update();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    update();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    update();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    update();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which allows any number of lines.
    numberOfLines_ = std::max(0, lines);
    update();
}

void Label::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    update();
}

void Label::setShadowOffset(const QPointF& offset) {
    shadowOffset_ = offset;
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    update();
}

void Label::setMinimumFontSize(double size) {
    minimumFontSize_ = size;
    update();
}

QRectF Label::textRectForBounds(const QRectF& bounds, int numberOfLines) const {
    QFont font = fontForDrawing(bounds.width());
    QSizeF needed =
        StringDrawing::sizeWithFont(text_, font, bounds.size(), lineBreakMode_, numberOfLines);
    // Never taller than the bounds: a text needing 60 in bounds 40 high gets height 40 at the top,
    // while one needing 20 sits 10 below the top.
    double height = std::min(needed.height(), bounds.height());
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - height) / 2, bounds.width(), height);
}

QSizeF Label::sizeThatFits(const QSizeF& size) const {
    if (text_.isEmpty()) {
        return QSizeF(0, 0);
    }
    // A one-line label measures with no width limit, giving its whole single-line width; otherwise
    // it wraps at the given width with no height limit. Measuring uses font_, not a shrunk font.
    QSizeF limit = numberOfLines_ == 1 ? QSizeF() : QSizeF(size.width(), 0);
    return StringDrawing::sizeWithFont(text_, font_, limit, lineBreakMode_, numberOfLines_);
}

void Label::drawTextInRect(QPainter& painter, const QRectF& rect) {
    QFont font = fontForDrawing(rect.width());
    // The shadow is drawn first, so the text lands over it; an invalid or fully transparent shadow
    // colour skips it.
    if (shadowColor_.isValid() && shadowColor_.alpha() > 0) {
        painter.setPen(shadowColor_);
        StringDrawing::drawLines(painter, linesFor(rect.size(), font),
                                 rect.translated(shadowOffset_), font, alignment_,
                                 lineBreakMode_ == LineBreakMode::Clip);
    }
    QColor color = textColor_;
    // Highlight wins over disabled. A disabled label draws mid grey, keeping the text colour's
    // alpha.
    if (highlighted_ && highlightedTextColor_.isValid()) {
        color = highlightedTextColor_;
    } else if (!enabled_) {
        color = QColor(128, 128, 128, textColor_.alpha());
    }
    painter.setPen(color);
    StringDrawing::drawLines(painter, linesFor(rect.size(), font), rect, font, alignment_,
                             lineBreakMode_ == LineBreakMode::Clip);
}

const QList<StringDrawing::Line>& Label::linesFor(const QSizeF& size, const QFont& font) const {
    // An entry matches only when all five inputs are equal; any change misses.
    for (const LaidOut& cached : laidOut_) {
        if (cached.text == text_ && cached.font == font && cached.size == size &&
            cached.mode == lineBreakMode_ && cached.lines == numberOfLines_) {
            return cached.result;
        }
    }
    // On a miss the entry at older_ is overwritten and older_ flips between 0 and 1, so the two
    // latest distinct layouts stay kept. A returned reference is valid only until a later miss
    // overwrites its entry.
    LaidOut& replaced = laidOut_[older_];
    older_ = 1 - older_;
    replaced = LaidOut{
        text_,          font,
        size,           lineBreakMode_,
        numberOfLines_, StringDrawing::layout(text_, font, size, lineBreakMode_, numberOfLines_)};
    return replaced.result;
}

void Label::drawRect(QPainter& painter, const QRectF&) {
    if (text_.isEmpty()) {
        return;
    }
    drawTextInRect(painter, textRectForBounds(bounds(), numberOfLines_));
}

QFont Label::fontForDrawing(double width) const {
    // Shrinks only when enabled, for exactly one line and a positive width; otherwise font_ comes
    // back unchanged.
    if (!adjustsFontSize_ || numberOfLines_ != 1 || width <= 0) {
        return font_;
    }
    QFont font = font_;
    double size = Font::size(font_);
    // The floor is at least 1 even with minimumFontSize 0.
    double smallest = std::max(1.0, minimumFontSize_);
    // Steps down one at a time against the unbounded width: 17 with minimum 12 tries 16, 15 and so
    // on, stopping at 12 even if still too wide.
    while (size > smallest && StringDrawing::sizeWithFont(text_, font).width() > width) {
        size = std::max(smallest, size - 1);
        // Whole pixels only: a fractional size is truncated.
        font.setPixelSize(static_cast<int>(size));
    }
    return font;
}

}  // namespace uikit
