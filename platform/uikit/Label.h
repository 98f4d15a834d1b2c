#pragma once

#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/View.h"

#include <QFont>

namespace uikit {

// A view that shows a read-only text: font, colour, alignment, line breaks and truncation, a
// number of lines (0 for any), an optional shadow and a highlighted colour. The text is
// centred vertically in the bounds. By default: system font 17, black text on white, one line,
// tail truncation, no touches.
class Label : public View {
    Q_OBJECT

  public:
    explicit Label(const QRectF& frame = {}, View* superview = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const QColor& color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // A disabled label draws its text greyed.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    QPointF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QPointF& offset);
    // One-line labels: shrink the font (down to minimumFontSize) until the text fits the width.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);

    // Where the text is drawn inside `bounds` when it may take `numberOfLines` lines.
    virtual QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const;
    // The size the text needs inside `size` (width and height limits; 0 for none).
    QSizeF sizeThatFits(const QSizeF& size) const override;

  protected:
    // Draws the text inside `rect` (vertically centred already).
    virtual void drawTextInRect(QPainter& painter, const QRectF& rect);
    void drawRect(QPainter& painter, const QRectF& rect) override;

    // The font the text is drawn with (smaller when adjustsFontSizeToFitWidth shrank it).
    QFont fontForDrawing(double width) const;
    // The lines of the text inside `size` in `font`; the last answers are kept, as a label is
    // drawn again and again with the same text.
    const QList<StringDrawing::Line>& linesFor(const QSizeF& size, const QFont& font) const;

  private:
    QString text_;
    QFont font_;
    QColor textColor_ = Qt::black;
    QColor highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
    QColor shadowColor_;
    QPointF shadowOffset_{0, -1};
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;

    struct LaidOut {
        QString text;
        QFont font;
        QSizeF size;
        LineBreakMode mode = LineBreakMode::WordWrap;
        int lines = -1;
        QList<StringDrawing::Line> result;
    };
    // The text's rectangle and its drawing ask for two sizes: keep both answers.
    mutable LaidOut laidOut_[2];
    mutable int older_ = 0;
};

}  // namespace uikit
