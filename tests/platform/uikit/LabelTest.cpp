/*
 * Checks labels and StringDrawing. It covers that CJK glyphs actually draw, that truncation modes
 * put the ellipsis in the right place on the last line, and that sizeToFit measures one line or
 * wraps at a given width. It also checks that measuring again with identical arguments still
 * matches fresh QFontMetricsF answers. Drawn text is judged by counting inked pixel columns in a
 * grab. Layout is judged by the lines StringDrawing::layout returns.
 */
#include <gtest/gtest.h>

#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"
#include "tests/support/ui/Screenshot.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace {

using uikit::Label;
using uikit::LineBreakMode;
using uikit::StringDrawing;

// The number of columns of `image` inside `area` with a pixel darker than `threshold`.
int inkedColumns(const QImage& image, const QRect& area, int threshold = 160) {
    // Each column counts at most once because the inner loop stops at its first dark pixel, so the
    // result runs from 0 to the area's width.
    int columns = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixelColor(x, y).lightness() < threshold) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

TEST(LabelTest, ChineseTextDrawsWithTheInstalledFont) {
    // ASSERT stops the test here when no Simplified Chinese family exists, before any pixel check
    // runs.
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no CJK font installed (scripts/install-deps.sh)";
    uikit::View root(QRectF(0, 0, 320, 120));
    root.setBackgroundColor(Qt::white);
    auto* title = new Label(QRectF(10, 10, 300, 30), &root);
    title->setFont(uikit::Font::boldSystemFont(20));
    title->setText(QStringLiteral("没有网络连接,请检查一下您的网络"));
    auto* wrapped = new Label(QRectF(10, 45, 300, 70), &root);
    wrapped->setNumberOfLines(0);
    wrapped->setLineBreakMode(LineBreakMode::WordWrap);
    wrapped->setTextColor(QColor(80, 80, 80));
    wrapped->setText(
        QStringLiteral("对方版本过低，请提醒对方升级到最新版本后再试。Mixed text 中文与 English."));
    root.show();

    QImage shot = root.grab().toImage();
    // More than half of the 300 columns must carry ink for the bold title.
    EXPECT_GT(inkedColumns(shot, QRect(10, 10, 300, 30)), 150);
    // The wrapped label starts at y 45, and the band from y 85 holds its second line, so ink there
    // shows the text wrapped.
    EXPECT_GT(inkedColumns(shot, QRect(10, 85, 300, 30)), 20);  // the second line
    EXPECT_FALSE(mireval::test::saveScreenshot(&root, "label-chinese").isEmpty());
}

TEST(LabelTest, TruncationModesShortenTheLastLine) {
    QFont font = uikit::Font::systemFont(14);
    QString text = "The quick brown fox jumps over the lazy dog again and again";
    struct Case {
        LineBreakMode mode;
        int maxLines;
        int lines;
        QString check;  // "tail", "head", "middle", "none"
    } cases[] = {
        {LineBreakMode::TailTruncation, 1, 1, "tail"},
        {LineBreakMode::HeadTruncation, 1, 1, "head"},
        {LineBreakMode::MiddleTruncation, 1, 1, "middle"},
        {LineBreakMode::TailTruncation, 2, 2, "tail"},
        {LineBreakMode::WordWrap, 0, 3, "none"},
        {LineBreakMode::Clip, 1, 1, "none"},
    };
    // Dividing the one-line width by 2.6 makes the text need three lines when wrapped, as the
    // unlimited WordWrap case expects.
    double width = StringDrawing::sizeWithFont(text, font).width() / 2.6;
    for (const Case& c : cases) {
        auto lines = StringDrawing::layout(text, font, QSizeF(width, 0), c.mode, c.maxLines);
        ASSERT_EQ(lines.size(), c.lines) << int(c.mode);
        QString last = lines.back().text;
        QString ellipsis(QChar(0x2026));
        // For "none" cases the three checks together rule out any ellipsis. It may not end or
        // start the line, and the middle check would then hold if one appeared anywhere else.
        EXPECT_EQ(c.check == "tail", last.endsWith(ellipsis)) << last.toStdString();
        EXPECT_EQ(c.check == "head", last.startsWith(ellipsis)) << last.toStdString();
        EXPECT_EQ(c.check == "middle",
                  last.contains(ellipsis) && !last.endsWith(ellipsis) && !last.startsWith(ellipsis))
            << last.toStdString();
        for (const auto& line : lines) {
            // Half a point of slack allows for rounding in the laid-out line widths.
            EXPECT_LE(line.rect.width(), width + 0.5);
        }
    }
}

TEST(LabelTest, SizeToFitMeasuresOneLineOrWrapsAtTheWidth) {
    Label label(QRectF(0, 0, 100, 20));
    label.setFont(uikit::Font::systemFont(14));
    label.setText("Hello, world and all");
    // sizeToFit must give exactly the single-line measure of the text in the label's font.
    label.sizeToFit();
    QSizeF one = label.frame().size();
    EXPECT_EQ(one, StringDrawing::sizeWithFont("Hello, world and all", label.font()));

    label.setNumberOfLines(0);
    label.setLineBreakMode(LineBreakMode::WordWrap);
    QSizeF wrapped = label.sizeThatFits(QSizeF(one.width() * 0.6, 0));
    EXPECT_LE(wrapped.width(), one.width() * 0.6);
    // At 60% of the one-line width the text needs at least two lines. The 1 subtracted allows for
    // rounding.
    EXPECT_GE(wrapped.height(), one.height() * 2 - 1);
}

// Measures are kept by text, font, width and line breaks: asking again with any one of them
// changed measures afresh, never hands back another's result.
TEST(LabelTest, KeptMeasuresFollowTheirTextFontWidthAndLineBreaks) {
    const QString text = "Hello, world and all who read";
    const QFont small = uikit::Font::systemFont(12);
    const QFont large = uikit::Font::boldSystemFont(20);
    // The second round repeats every question with identical arguments, so any kept result must
    // still equal the font metrics' answers.
    for (int round = 0; round < 2; ++round) {  // the second round reads what the first kept
        SCOPED_TRACE(round);
        for (const QFont& font : {small, large}) {
            const QFontMetricsF metrics(font);
            // Both texts are measured in both fonts, so a measure kept for one text or font cannot
            // answer for another.
            EXPECT_DOUBLE_EQ(StringDrawing::width(text, font), metrics.horizontalAdvance(text));
            EXPECT_DOUBLE_EQ(StringDrawing::width("Hello", font),
                             metrics.horizontalAdvance("Hello"));
            for (const double width : {40.0, 90.0, 400.0})
                EXPECT_EQ(StringDrawing::elidedText(text, font, width),
                          metrics.elidedText(text, Qt::ElideRight, width));
        }
        const QSizeF narrow = StringDrawing::sizeWithFont(text, small, QSizeF(60, 0));
        const QSizeF wide = StringDrawing::sizeWithFont(text, small, QSizeF(400, 0));
        const QSizeF clipped = StringDrawing::sizeWithFont(text, small, QSizeF(60, 0),
                                                           LineBreakMode::TailTruncation, 1);
        const QSizeF large60 = StringDrawing::sizeWithFont(text, large, QSizeF(60, 0));
        // Each comparison changes one kind of input at a time (width, line breaks or font), and
        // the height must move the expected way.
        EXPECT_GT(narrow.height(), wide.height());
        EXPECT_LT(clipped.height(), narrow.height());
        EXPECT_GT(large60.height(), narrow.height());
        EXPECT_LE(narrow.width(), 60);
    }
}

}  // namespace
