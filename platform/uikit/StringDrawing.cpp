#include "platform/uikit/StringDrawing.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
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

// A bounded memory, one for each thread that measures: forgotten whole when full, so it never
// grows with what was ever shown.
template <typename Value>
class Measures {
  public:
    template <typename Measure>
    Value get(const MeasureKey& key, Measure measure) {
        if (auto found = values_.constFind(key); found != values_.constEnd()) {
            return *found;
        }
        if (values_.size() >= kLimit) {
            values_.clear();
        }
        return *values_.insert(key, measure());
    }

  private:
    static constexpr qsizetype kLimit = 2048;
    QHash<MeasureKey, Value> values_;
};

}  // namespace

double StringDrawing::width(const QString& text, const QFont& font) {
    static thread_local Measures<double> widths;
    return widths.get({font, text, 0, {}, -1, 0},
                      [&] { return QFontMetricsF(font).horizontalAdvance(text); });
}

QString StringDrawing::elidedText(const QString& text, const QFont& font, double width) {
    static thread_local Measures<QString> elided;
    return elided.get({font, text, width, {}, -1, 0},
                      [&] { return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width); });
}

QSizeF StringDrawing::sizeWithFont(const QString& text, const QFont& font) {
    QFontMetricsF metrics(font);
    QString oneLine = text;
    oneLine.replace(u'\n', u' ');
    return QSizeF(std::ceil(metrics.horizontalAdvance(oneLine)), std::ceil(metrics.height()));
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
    QString laidOut = text;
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
        painter.drawText(QPointF(x, rect.y() + line.rect.y() + ascent), line.text);
    }
    painter.restore();
}

QSizeF StringDrawing::drawAtPoint(QPainter& painter, const QString& text, const QPointF& point,
                                  const QFont& font) {
    QSizeF size = sizeWithFont(text, font);
    painter.save();
    painter.setFont(font);
    painter.drawText(QPointF(point.x(), point.y() + QFontMetricsF(font).ascent()), text);
    painter.restore();
    return size;
}

}  // namespace uikit
