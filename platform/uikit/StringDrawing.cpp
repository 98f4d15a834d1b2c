#include "platform/uikit/StringDrawing.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace uikit {

namespace {

constexpr double kUnlimited = 1e7;

double limitOf(double length) {
    return length > 0 ? length : kUnlimited;
}

Qt::TextElideMode elideModeOf(LineBreakMode mode) {
    switch (mode) {
        case LineBreakMode::HeadTruncation:
            return Qt::ElideLeft;
        case LineBreakMode::MiddleTruncation:
            return Qt::ElideMiddle;
        case LineBreakMode::TailTruncation:
            return Qt::ElideRight;
        default:
            return Qt::ElideNone;
    }
}

QString withoutTrailingBreaks(QString text) {
    while (!text.isEmpty() &&
           (text.back() == QChar::LineSeparator || text.back() == u'\n' || text.back() == u' ')) {
        text.chop(1);
    }
    return text;
}

// The rest of the text from `start` on one line, as the last visible line shows it.
QString restOnOneLine(const QString& text, int start) {
    QString rest = text.mid(start);
    rest.replace(QChar::LineSeparator, u' ');
    return withoutTrailingBreaks(rest);
}

// What a text measures in a font, for texts that are drawn again and again (a list redrawn on
// every change shapes the same names, times and counts): shaping is the dear part of drawing.
struct MeasureKey {
    QFont font;
    QString text;
    double width = 0;
    QSizeF constraint;
    int mode = -1;
    int maxLines = 0;
    bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.font, key.text, key.width, key.constraint.width(),
                      key.constraint.height(), key.mode, key.maxLines);
}

// Texts longer than this (a long message shown as a row's preview) are measured and shaped
// each time instead of kept: a peer's long texts would otherwise fill the memory.
constexpr qsizetype kLongestKeptText = 512;

// A bounded memory, one for each thread that measures: forgotten whole when full, so it never
// grows with what was ever shown.
template <typename Value, qsizetype kLimit = 2048>
class Measures {
  public:
    template <typename Measure>
    Value get(const MeasureKey& key, Measure measure) {
        if (key.text.size() > kLongestKeptText) {
            return measure();
        }
        if (auto found = values_.constFind(key); found != values_.constEnd()) {
            return *found;
        }
        if (values_.size() >= kLimit) {
            values_.clear();
        }
        return *values_.insert(key, measure());
    }

  private:
    QHash<MeasureKey, Value> values_;
};

// One line of text as its glyphs, drawn again without shaping it again.
struct GlyphLine {
    QList<QGlyphRun> runs;  // positions relative to the left end of the baseline
    double ascent = 0;
    double height = 0;
    double naturalWidth = 0;
    double advance = 0;
};

// Whether `text` draws from one kept line the same as Qt draws it: no line breaks, tabs or
// objects (and, inside a rectangle, no spaces at its ends, which Qt's alignment treats apart).
bool keepsAsOneLine(const QString& text, bool insideRect) {
    if (text.isEmpty() || (insideRect && (text.front().isSpace() || text.back().isSpace()))) {
        return false;
    }
    for (const QChar character : text) {
        switch (character.unicode()) {
            case u'\n':
            case u'\r':
            case u'\t':
            case 0x9c:  // Qt's mark between length variants
            case QChar::LineSeparator:
            case QChar::ParagraphSeparator:
            case QChar::ObjectReplacementCharacter:
                return false;
            default:
                break;
        }
    }
    return true;
}

// Whether the painter draws kept glyphs as it draws text: not laid out from the right, moved
// but not scaled, with a pen, in a font without lines through or under it.
bool drawsKeptGlyphs(const QPainter& painter) {
    const QFont& font = painter.font();
    return painter.layoutDirection() != Qt::RightToLeft &&
           painter.transform().type() <= QTransform::TxTranslate &&
           painter.pen().style() != Qt::NoPen && !font.underline() && !font.overline() &&
           !font.strikeOut();
}

GlyphLine shapedLine(const QString& text, const QFont& font, Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    GlyphLine shaped;
    shaped.ascent = line.ascent();
    // The line's own height, as Qt's drawText aligns it (QTextLine::height() rounds it up).
    shaped.height = line.ascent() + line.descent() + (line.leadingIncluded() ? line.leading() : 0);
    shaped.naturalWidth = line.naturalTextWidth();
    shaped.advance = line.horizontalAdvance();
    shaped.runs = line.glyphRuns();
    for (QGlyphRun& run : shaped.runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions) {
            position.ry() -= shaped.ascent;
        }
        run.setPositions(positions);
    }
    return shaped;
}

// The glyphs of `text` in the painter's font, shaped once for each font and text.
GlyphLine keptLine(const QPainter& painter, const QString& text) {
    static thread_local Measures<GlyphLine, 1024> lines;
    const QFont& font = painter.font();
    // The font's size in pixels follows the device's resolution, which its comparison leaves out.
    const double resolution = painter.device() != nullptr ? painter.device()->logicalDpiY() : 0;
    const Qt::LayoutDirection direction = painter.layoutDirection();
    return lines.get({font, text, resolution, {}, -2 - int(direction), 0},
                     [&] { return shapedLine(text, font, direction); });
}

// A coordinate as Qt's text drawing takes it: cut (towards zero) to a grid of 1/64 of a pixel.
double onTextGrid(double coordinate) {
    return std::trunc(coordinate * 64) / 64;
}

void drawRuns(QPainter& painter, const GlyphLine& line, const QPointF& baseline) {
    for (const QGlyphRun& run : line.runs) {
        painter.drawGlyphRun(baseline, run);
    }
}

// Whether drawText(rect, flags, text) can draw one kept line: Qt draws other flags and texts.
bool drawsInRectFromKeptLine(const QPainter& painter, int flags, const QString& text) {
    constexpr int kAlignments = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop |
                                Qt::AlignBottom | Qt::AlignVCenter;
    return (flags & ~(kAlignments | Qt::TextDontClip)) == 0 && keepsAsOneLine(text, true) &&
           drawsKeptGlyphs(painter);
}

// Draws `line` inside `rect` where Qt places a single line: the line's box aligned inside the
// rectangle, the text moved by its advance, and cut at the rectangle only when the box does not
// fit inside it.
void drawLineInRect(QPainter& painter, const QRectF& rect, int flags, const GlyphLine& line) {
    double top = 0;
    if ((flags & Qt::AlignBottom) != 0) {
        top = rect.height() - line.height;
    } else if ((flags & Qt::AlignVCenter) != 0) {
        top = (rect.height() - line.height) / 2;
    }
    double boxLeft = 0;
    double left = 0;
    if ((flags & Qt::AlignRight) != 0) {
        boxLeft = rect.width() - line.naturalWidth;
        left = rect.width() - line.advance;
    } else if ((flags & Qt::AlignHCenter) != 0) {
        boxLeft = (rect.width() - line.naturalWidth) / 2;
        left = (rect.width() - line.advance) / 2;
    }
    const bool clip =
        (flags & Qt::TextDontClip) == 0 &&
        !rect.contains(QRectF(rect.x() + boxLeft, rect.y() + top, line.naturalWidth, line.height));
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    drawRuns(painter, line,
             QPointF(onTextGrid(rect.x() + left), onTextGrid(rect.y() + top) + line.ascent));
    if (clip) {
        painter.restore();
    }
}

}  // namespace

QString StringDrawing::head(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    length = std::max<qsizetype>(length, 0);
    // Whether `length` ends a character depends on the units on either side of it only.
    const QStringView window = QStringView(text).left(length + 1);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, window.data(),
                                   int(window.size()));
    characters.setPosition(int(length));
    qsizetype end = characters.isAtBoundary() ? length : characters.toPreviousBoundary();
    if (end <= 0)  // one endless character (a letter under marks): cut between code points
        end = QChar::isLowSurrogate(text.at(length).unicode()) ? length - 1 : length;
    return text.left(end) + QChar(0x2026);
}

qsizetype StringDrawing::lineLength(double width) {
    return qsizetype(std::ceil(std::max(width, 0.0) / 2)) + 16;
}

double StringDrawing::width(const QString& text, const QFont& font) {
    static thread_local Measures<double> widths;
    return widths.get({font, text, 0, {}, -1, 0},
                      [&] { return QFontMetricsF(font).horizontalAdvance(text); });
}

QString StringDrawing::elidedText(const QString& text, const QFont& font, double width) {
    static thread_local Measures<QString> elided;
    const QString line = head(text, lineLength(width));
    return elided.get({font, line, width, {}, -1, 0},
                      [&] { return QFontMetricsF(font).elidedText(line, Qt::ElideRight, width); });
}

QSizeF StringDrawing::sizeWithFont(const QString& text, const QFont& font) {
    static thread_local Measures<QSizeF> sizes;
    return sizes.get({font, text, 0, {}, -1, 0}, [&] {
        QFontMetricsF metrics(font);
        QString oneLine = text;
        oneLine.replace(u'\n', u' ');
        return QSizeF(std::ceil(metrics.horizontalAdvance(oneLine)), std::ceil(metrics.height()));
    });
}

QSizeF StringDrawing::sizeWithFont(const QString& text, const QFont& font, const QSizeF& constraint,
                                   LineBreakMode mode, int maxLines) {
    static thread_local Measures<QSizeF> sizes;
    return sizes.get({font, text, 0, constraint, int(mode), maxLines}, [&] {
        double width = 0;
        double height = 0;
        for (const Line& line : layout(text, font, constraint, mode, maxLines)) {
            width = std::max(width, line.rect.right());
            height = line.rect.bottom();
        }
        return QSizeF(std::ceil(width), std::ceil(height));
    });
}

QList<StringDrawing::Line> StringDrawing::layout(const QString& text, const QFont& font,
                                                 const QSizeF& constraint, LineBreakMode mode,
                                                 int maxLines) {
    double width = limitOf(constraint.width());
    double heightLimit = limitOf(constraint.height());
    // A limit of lines or height shows a head of the text at most.
    qsizetype lineLimit = maxLines > 0 ? maxLines : 0;
    if (constraint.height() > 0 && constraint.width() > 0) {
        const auto byHeight =
            qsizetype(std::ceil(heightLimit / std::max(1.0, QFontMetricsF(font).lineSpacing()))) +
            1;
        lineLimit = lineLimit > 0 ? std::min(lineLimit, byHeight) : byHeight;
    }
    QString laidOut =
        lineLimit > 0 && constraint.width() > 0 ? head(text, lineLimit * lineLength(width)) : text;
    laidOut.replace(u'\n', QChar::LineSeparator);

    QTextLayout textLayout(laidOut, font);
    QTextOption option;
    option.setWrapMode(mode == LineBreakMode::CharacterWrap
                           ? QTextOption::WrapAnywhere
                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
    textLayout.setTextOption(option);
    textLayout.beginLayout();
    QList<QTextLine> textLines;
    double y = 0;
    for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        textLines.append(line);
    }
    textLayout.endLayout();

    // How many lines are shown: at least one, at most maxLines, and those inside the height.
    qsizetype shown = 1;
    while (shown < textLines.size() && (maxLines <= 0 || shown < maxLines) &&
           textLines.at(shown).rect().bottom() <= heightLimit + 0.5) {
        ++shown;
    }
    bool cut = shown < textLines.size();

    QFontMetricsF metrics(font);
    QList<Line> lines;
    for (qsizetype i = 0; i < shown && i < textLines.size(); ++i) {
        const QTextLine& textLine = textLines.at(i);
        Line line;
        line.text = withoutTrailingBreaks(laidOut.mid(textLine.textStart(), textLine.textLength()));
        double lineWidth = textLine.naturalTextWidth();
        bool last = i == shown - 1;
        if (last && cut && mode != LineBreakMode::WordWrap &&
            mode != LineBreakMode::CharacterWrap) {
            QString rest = restOnOneLine(laidOut, textLine.textStart());
            line.text = mode == LineBreakMode::Clip
                            ? rest
                            : metrics.elidedText(rest, elideModeOf(mode), width);
            lineWidth = std::min(width, metrics.horizontalAdvance(line.text));
        }
        line.rect = QRectF(0, textLine.y(), std::min(width, lineWidth), textLine.height());
        lines.append(line);
    }
    return lines;
}

QSizeF StringDrawing::drawInRect(QPainter& painter, const QString& text, const QRectF& rect,
                                 const QFont& font, LineBreakMode mode, TextAlignment alignment,
                                 int maxLines) {
    QList<Line> lines = layout(text, font, rect.size(), mode, maxLines);
    drawLines(painter, lines, rect, font, alignment, mode == LineBreakMode::Clip);
    QSizeF drawn;
    for (const Line& line : lines) {
        drawn = QSizeF(std::max(drawn.width(), line.rect.width()), line.rect.bottom());
    }
    return QSizeF(std::ceil(drawn.width()), std::ceil(drawn.height()));
}

void StringDrawing::drawLines(QPainter& painter, const QList<Line>& lines, const QRectF& rect,
                              const QFont& font, TextAlignment alignment, bool clip) {
    double ascent = QFontMetricsF(font).ascent();
    painter.save();
    painter.setFont(font);
    if (clip) {
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (const Line& line : lines) {
        double x = rect.x();
        if (alignment == TextAlignment::Center) {
            x += (rect.width() - line.rect.width()) / 2;
        } else if (alignment == TextAlignment::Right) {
            x += rect.width() - line.rect.width();
        }
        drawLine(painter, line.text, QPointF(x, rect.y() + line.rect.y() + ascent));
    }
    painter.restore();
}

QSizeF StringDrawing::drawAtPoint(QPainter& painter, const QString& text, const QPointF& point,
                                  const QFont& font) {
    QSizeF size = sizeWithFont(text, font);
    painter.save();
    painter.setFont(font);
    drawLine(painter, text, QPointF(point.x(), point.y() + QFontMetricsF(font).ascent()));
    painter.restore();
    return size;
}

void StringDrawing::drawLine(QPainter& painter, const QString& text, const QPointF& baseline) {
    if (!keepsAsOneLine(text, false) || !drawsKeptGlyphs(painter)) {
        painter.drawText(baseline, text);
        return;
    }
    drawRuns(painter, keptLine(painter, text), QPointF(onTextGrid(baseline.x()), baseline.y()));
}

void StringDrawing::drawText(QPainter& painter, const QRectF& rect, int flags,
                             const QString& text) {
    if (!drawsInRectFromKeptLine(painter, flags, text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    drawLineInRect(painter, rect, flags, keptLine(painter, text));
}

void StringDrawing::drawElidedText(QPainter& painter, const QRectF& rect, int flags,
                                   const QString& whole) {
    const QString text = head(whole, lineLength(rect.width()));
    if (text.size() <= kLongestKeptText && drawsInRectFromKeptLine(painter, flags, text)) {
        // A text that fits is left whole, as Qt's eliding leaves it: measured from the glyphs
        // that draw it, without shaping it once more to measure it.
        const GlyphLine line = keptLine(painter, text);
        if (line.advance <= onTextGrid(rect.width())) {
            drawLineInRect(painter, rect, flags, line);
            return;
        }
    }
    drawText(painter, rect, flags, elidedText(text, painter.font(), rect.width()));
}

}  // namespace uikit
