/*
 * Draws the icon at the view's origin and, when there is a title, two single lines of text in the
 * fixed rectangles beside it, both in the title colour. The text setters store their value and ask
 * for a full repaint; the font and colour setters repaint only the text rectangles.
 */
#include "Classes/Widgets/RecordVoiceIcon.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/StringDrawing.h"

#include <QPainter>

namespace {
constexpr double kDetailFontSize = 10;

// One line; a text too long for its rectangle ends in an ellipsis.
void drawLine(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font) {
    // At most one line, left aligned, cut at the end when too long.
    uikit::StringDrawing::drawInRect(painter, text, rect, font,
                                     uikit::LineBreakMode::TailTruncation,
                                     uikit::TextAlignment::Left, 1);
}

}  // namespace

RecordVoiceIcon::RecordVoiceIcon(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview), titleFont_(uikit::Font::systemFont(14)) {}

void RecordVoiceIcon::setIcon(const uikit::Image& icon) {
    // A null image never replaces the stored one, so this setter cannot clear the icon.
    if (icon.isNull())
        return;
    icon_ = icon;
    setNeedsDisplay();
}

void RecordVoiceIcon::setTitle(const QString& title) {
    title_ = title;
    setNeedsDisplay();
}

void RecordVoiceIcon::setDetailTitle(const QString& detailTitle) {
    detailTitle_ = detailTitle;
    setNeedsDisplay();
}

void RecordVoiceIcon::setTitleFont(const QFont& font) {
    titleFont_ = font;
    // Only the title line uses titleFont_; the detail line has its own fixed font, so only the
    // title rectangle is repainted.
    update(TitleRect.toAlignedRect());
}

void RecordVoiceIcon::setTitleColor(const QColor& color) {
    titleColor_ = color;
    update(TitleRect.united(DetailTitleRect).toAlignedRect());  // the detail line shares it
}

void RecordVoiceIcon::drawRect(QPainter& painter, const QRectF&) {
    if (!icon_.isNull())
        icon_.drawAtPoint(painter, QPointF(0, 0));
    // A detail title set without a title is therefore not drawn either.
    if (title_.isEmpty())
        return;
    painter.setPen(titleColor_);
    drawLine(painter, title_, TitleRect, titleFont_);
    // The detail font is built on every paint and cannot be changed.
    drawLine(painter, detailTitle_, DetailTitleRect, uikit::Font::systemFont(kDetailFontSize));
}
