#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace uikit {

// How text that does not fit is broken or shortened.
enum class LineBreakMode {
    WordWrap = 0,      // breaks at word boundaries (inside a word only when it is too long)
    CharacterWrap,     // breaks at any character
    Clip,              // the last line is cut at the edge
    HeadTruncation,    // the last line starts with "…"
    TailTruncation,    // the last line ends with "…"
    MiddleTruncation,  // the last line has "…" in its middle
};

enum class TextAlignment { Left = 0, Center, Right };

// Measuring and drawing plain text in a font, with line breaks and truncation. Lines wrap at
// the given width; when the text needs more lines than fit (by `maxLines`, 0 for any number, or
// by the height), the last line that fits takes the rest of the text, shortened by the
// truncation mode.
class StringDrawing {
  public:
    struct Line {
        QString text;
        QRectF rect;  // relative to the text's top left
    };

    // The first `length` UTF-16 units of `text` or fewer, cut where a character ends, followed
    // by "…" when cut: what a view lays out of a text longer than it can show, since laying out
    // costs for every character (a colour emoji's picture is read at each one).
    static QString head(const QString& text, qsizetype length);
    // The most UTF-16 units one line of `width` points can show, with room to spare: no
    // character that takes room is narrower than 2 points at the window's sizes.
    static qsizetype lineLength(double width);

    // The size of `text` on one line.
    static QSizeF sizeWithFont(const QString& text, const QFont& font);
    // The advance of `text` on one line, as QFontMetricsF::horizontalAdvance; each text and
    // font is shaped once, then measured from memory.
    static double width(const QString& text, const QFont& font);
    // `text` shortened at its end with "…" to fit `width`, as QFontMetricsF::elidedText; kept
    // like width(). Only the head that one line can show (lineLength) is laid out.
    static QString elidedText(const QString& text, const QFont& font, double width);
    // The size `text` takes when it wraps inside `constraint` (line breaks as `mode`).
    static QSizeF sizeWithFont(const QString& text, const QFont& font, const QSizeF& constraint,
                               LineBreakMode mode = LineBreakMode::WordWrap, int maxLines = 0);
    // The lines `text` is drawn as inside `constraint`. With a limit of lines or height, only
    // the head that those lines can show is laid out.
    static QList<Line> layout(const QString& text, const QFont& font, const QSizeF& constraint,
                              LineBreakMode mode, int maxLines = 0);
    // Draws `text` from the top of `rect`, each line aligned as `alignment`; returns the size
    // drawn. The painter's pen gives the colour.
    static QSizeF drawInRect(QPainter& painter, const QString& text, const QRectF& rect,
                             const QFont& font, LineBreakMode mode = LineBreakMode::WordWrap,
                             TextAlignment alignment = TextAlignment::Left, int maxLines = 0);
    // Draws lines made by layout() from the top of `rect`, each aligned as `alignment`;
    // `clip` cuts them at the rectangle's edges.
    static void drawLines(QPainter& painter, const QList<Line>& lines, const QRectF& rect,
                          const QFont& font, TextAlignment alignment, bool clip = false);
    // Draws `text` on one line from `point` (its top left); returns the size drawn.
    static QSizeF drawAtPoint(QPainter& painter, const QString& text, const QPointF& point,
                              const QFont& font);
    // Draws `text` on one line in the painter's font with the left end of its baseline at
    // `baseline`, as QPainter::drawText(QPointF, QString) draws it. Each text and font is shaped
    // once and its glyphs kept like width(); a text one line cannot show the same (line breaks,
    // tabs) is drawn by Qt.
    static void drawLine(QPainter& painter, const QString& text, const QPointF& baseline);
    // Draws `text` as QPainter::drawText(rect, flags, text) draws it, from glyphs kept like
    // drawLine(). Texts and flags one kept line cannot show the same (line breaks, tabs, spaces
    // at either end, flags other than the alignments and Qt::TextDontClip) are drawn by Qt.
    static void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text);
    // Draws `text` as drawText() does, shortened at its end with "…" to fit the rectangle's
    // width as elidedText() shortens it; a text that fits is shaped once, to draw and to measure.
    static void drawElidedText(QPainter& painter, const QRectF& rect, int flags,
                               const QString& text);
};

}  // namespace uikit
