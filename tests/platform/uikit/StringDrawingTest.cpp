#include <gtest/gtest.h>

#include "platform/uikit/Font.h"
#include "platform/uikit/StringDrawing.h"
#include "tests/support/ui/Screenshot.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <functional>

namespace {

using mireval::test::samePixels;
using uikit::StringDrawing;

// What `draw` paints on a white picture, through a painter moved as a view's is (by its
// frame, here not on whole pixels).
QImage painted(const QFont& font, const std::function<void(QPainter&)>& draw) {
    QImage image(240, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(3, 2.5);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x30, 0x40));
    draw(painter);
    painter.end();
    return image;
}

struct Case {
    QString text;
    QFont font;
};

std::vector<Case> textsInFonts() {
    const QFont small = uikit::Font::systemFont(11);
    const QFont body = uikit::Font::systemFont(15.5);
    const QFont bold = uikit::Font::boldSystemFont(17);
    const QFont large = uikit::Font::boldSystemFont(24);
    const QString longName = "Alexandra Konstantinopoulou-Whitfield";
    return {
        {"Hello, world", small},
        {"Hello, world", large},
        {QStringLiteral("没有网络连接,请检查一下您的网络"), body},
        {QStringLiteral("😀👍🏽 ok"), body},
        {QStringLiteral("Anna 安娜 שלום مرحبا 42"), bold},
        {QStringLiteral("مرحبا بالعالم 2026"), body},  // a line that runs from the right
        {"12:45", small},
        {"99+", bold},
        {"0123456789", large},
        {StringDrawing::elidedText(longName, body, 130), body},
        {QStringLiteral("Café naïve ﬁ AVA Wa"), bold},
        {QStringLiteral("a long message, ").repeated(40), body},  // too long to be kept
    };
}

// Each text, font, rectangle and alignment drawn from kept glyphs is byte for byte what Qt's
// own drawText draws: where the line sits, where it is cut and how its glyphs are rendered.
TEST(StringDrawingTest, KeptGlyphsDrawAsQtDrawsTextInARectangle) {
    const std::vector<QRectF> rects = {
        QRectF(10.3, 5.7, 200, 24.4),  // room to spare
        QRectF(0.5, 0.25, 60, 11),     // narrower and lower than the text: cut
        QRectF(20.75, 30.6, 150.2, 20.1), QRectF(5.2, 8.45, 90.6, 17.35),
        QRectF(1.9, 2.3, 180, 31.8),      QRectF(12.5, 0.6, 120.3, 27.7),
    };
    const std::vector<int> alignments = {
        Qt::AlignLeft | Qt::AlignTop,
        Qt::AlignLeft | Qt::AlignVCenter,
        Qt::AlignCenter,
        Qt::AlignRight | Qt::AlignVCenter,
        Qt::AlignRight | Qt::AlignBottom,
        Qt::AlignHCenter | Qt::AlignBottom,
        Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip,
        Qt::AlignCenter | Qt::TextDontClip,
    };
    for (int round = 0; round < 2; ++round) {  // the second round draws what the first kept
        for (const Case& c : textsInFonts()) {
            for (const QRectF& rect : rects) {
                for (const int flags : alignments) {
                    SCOPED_TRACE(testing::Message()
                                 << c.text.toStdString() << " in " << c.font.pointSizeF()
                                 << "pt, flags " << flags << ", rect " << rect.x() << ","
                                 << rect.y() << " " << rect.width() << "x" << rect.height());
                    const QImage qt =
                        painted(c.font, [&](QPainter& p) { p.drawText(rect, flags, c.text); });
                    const QImage kept = painted(c.font, [&](QPainter& p) {
                        StringDrawing::drawText(p, rect, flags, c.text);
                    });
                    ASSERT_NE(qt, QImage(qt.size(), qt.format()));
                    EXPECT_TRUE(samePixels(kept, qt));
                }
            }
        }
    }
}

// A text shortened to its rectangle's width is left whole exactly when Qt's eliding leaves it
// whole (widths at and about its advance), and is drawn as Qt draws what eliding makes of it.
TEST(StringDrawingTest, ElidedTextsDrawAsQtDrawsThemShortened) {
    for (const Case& c : textsInFonts()) {
        const double advance = QFontMetricsF(c.font).horizontalAdvance(c.text);
        for (const double width :
             {advance, advance - 1.0 / 64, advance + 1.0 / 64, advance - 0.3, advance / 2, 12.0}) {
            SCOPED_TRACE(testing::Message() << c.text.toStdString() << " in " << width);
            const QRectF rect(4.3, 6.6, width, 30);
            const int flags = Qt::AlignRight | Qt::AlignVCenter;
            const QString elided = QFontMetricsF(c.font).elidedText(c.text, Qt::ElideRight, width);
            EXPECT_TRUE(samePixels(
                painted(
                    c.font,
                    [&](QPainter& p) { StringDrawing::drawElidedText(p, rect, flags, c.text); }),
                painted(c.font, [&](QPainter& p) { p.drawText(rect, flags, elided); })));
        }
    }
}

// A text far longer than a line shows is shortened from its head, cut where a character ends
// (never inside a surrogate pair, a joined emoji, a flag or a letter with its marks): it reads
// as Qt shortens the whole text, and a row laying it out lays out no more than the head.
TEST(StringDrawingTest, AHugeTextIsShortenedFromItsHead) {
    const QFont font = uikit::Font::systemFont(14);
    const double width = 250;
    const struct {
        const char* what;
        QString unit;
    } cases[] = {
        {"latin", QStringLiteral("a long message, ")},
        {"chinese", QStringLiteral("没有网络连接")},
        {"phone emoji", QString(QChar(0xE415))},
        {"joined emoji", QStringLiteral("👨‍👩‍👧")},
        {"flags", QStringLiteral("🇨🇳🇫🇷")},
        {"marked letters", QStringLiteral("e\u0301\u0302")},
    };
    const qsizetype line = StringDrawing::lineLength(width);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = c.unit.repeated(int(2 * line / c.unit.size()) + 7);
        const QString head = StringDrawing::head(text, line);
        ASSERT_TRUE(head.endsWith(QChar(0x2026)));
        const QString kept = head.chopped(1);
        EXPECT_LE(kept.size(), line);
        EXPECT_GT(kept.size(), line - c.unit.size());
        EXPECT_TRUE(text.startsWith(kept));
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        characters.setPosition(int(kept.size()));
        EXPECT_TRUE(characters.isAtBoundary()) << kept.size();
        EXPECT_EQ(StringDrawing::elidedText(text, font, width),
                  QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
    }
    EXPECT_EQ(StringDrawing::head(QStringLiteral("short"), line), QStringLiteral("short"));
}

// Texts and flags one line of glyphs cannot show the same go to Qt and still draw as Qt does.
TEST(StringDrawingTest, TextsOneLineCannotShowDrawAsQtDraws) {
    const QFont font = uikit::Font::systemFont(14);
    const QRectF rect(4.5, 3.25, 150, 50);
    const std::vector<std::pair<QString, int>> cases = {
        {"two\nlines", Qt::AlignLeft | Qt::AlignTop},
        {"a\ttab", Qt::AlignLeft | Qt::AlignVCenter},
        {"   spaced", Qt::AlignRight | Qt::AlignVCenter},
        {"trailing   ", Qt::AlignHCenter | Qt::AlignVCenter},
        {"words that wrap inside the rectangle", Qt::AlignLeft | Qt::TextWordWrap},
        {"&Mnemonic", Qt::AlignLeft | Qt::TextShowMnemonic},
    };
    for (const auto& c : cases) {
        const QString& text = c.first;
        const int flags = c.second;
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(
            painted(font, [&](QPainter& p) { StringDrawing::drawText(p, rect, flags, text); }),
            painted(font, [&](QPainter& p) { p.drawText(rect, flags, text); }));
    }
}

// A line drawn from its baseline, as labels draw theirs, is Qt's drawText from a point.
TEST(StringDrawingTest, KeptGlyphsDrawAsQtDrawsTextFromAPoint) {
    const std::vector<QPointF> points = {QPointF(0, 20), QPointF(10.3, 30.71),
                                         QPointF(-5.55, 44.5)};
    for (const Case& c : textsInFonts()) {
        for (const QPointF& point : points) {
            SCOPED_TRACE(testing::Message()
                         << c.text.toStdString() << " at " << point.x() << "," << point.y());
            EXPECT_TRUE(samePixels(
                painted(c.font, [&](QPainter& p) { StringDrawing::drawLine(p, c.text, point); }),
                painted(c.font, [&](QPainter& p) { p.drawText(point, c.text); })));
        }
    }
}

}  // namespace
