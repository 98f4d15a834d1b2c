#include <gtest/gtest.h>

#include "Classes/Chat/Cells/CQLinkTextView.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableViewCell.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/ui/TestImages.h"

#include <QImage>
#include <QTest>

#include <functional>

namespace {

using mireval::test::colouredPixels;

// The smallest rectangle holding the image's visible pixels.
QRect visibleBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 20) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// "OK " and a grinning face as the emoji board and the phones write it (a private-use code
// point), then a heart.
const QString kText = QStringLiteral("OK ") + QChar(0xE415) + QChar(0xE022);
// The same as a desktop's keyboard types them, in Unicode (the Latin font has black-and-white
// drawings of both): a grinning face and a heart with its emoji variation selector.
const QString kUnicodeText = QStringLiteral("OK 😀❤️");

// Where a user meets an emoji: each surface shows the text on white and keeps its characters.
TEST(EmojiDrawing, EverySurfaceDrawsTheEmojiInColourAndKeepsTheText) {
    for (const QString& text : {kText, kUnicodeText}) {
        SCOPED_TRACE(text.toStdString());
        struct Surface {
            const char* name;
            std::function<uikit::View*(uikit::View* host, const QString& text)> show;
            std::function<QString(uikit::View*)> text;
        };
        const Surface surfaces[] = {
            {"message bubble",
             [](uikit::View* host, const QString& text) {
                 auto* bubble = new TextMsgBubleView(QRectF(0, 0, 200, 40), host);
                 bubble->setText(text);
                 return bubble;
             },
             [](uikit::View* view) { return static_cast<TextMsgBubleView*>(view)->text(); }},
            {"text with links",
             [](uikit::View* host, const QString& text) {
                 auto* view = new CQLinkTextView(QRectF(0, 0, 200, 40), host);
                 view->setText(text);
                 return view;
             },
             [](uikit::View* view) { return static_cast<CQLinkTextView*>(view)->text(); }},
            {"input field",
             [](uikit::View* host, const QString& text) {
                 auto* field = new HPGrowingTextView(QRectF(0, 0, 200, 34), host);
                 field->setText(text);
                 return field;
             },
             [](uikit::View* view) { return static_cast<HPGrowingTextView*>(view)->text(); }},
            {"list row's last message",
             [](uikit::View* host, const QString& text) {
                 auto* cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Subtitle);
                 host->addSubview(cell);
                 cell->setFrame(QRectF(0, 0, 200, 60));
                 cell->setText(QStringLiteral("张三"));
                 cell->setDetailText(text);
                 return cell;
             },
             [](uikit::View* view) {
                 return static_cast<uikit::TableViewCell*>(view)->detailText();
             }},
        };
        for (const Surface& surface : surfaces) {
            SCOPED_TRACE(surface.name);
            uikit::View host(QRectF(0, 0, 200, 60));
            host.setBackgroundColor(Qt::white);
            uikit::View* view = surface.show(&host, text);
            view->setBackgroundColor(Qt::white);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            EXPECT_GT(colouredPixels(host.grab().toImage()), 60);
            EXPECT_EQ(surface.text(view), text);
        }
    }
}

// Each emoji of the board is drawn whole inside the cell that chooses it: none is an empty box,
// clipped by the top of the board or spilling into a neighbour.
TEST(EmojiDrawing, BoardDrawsEachEmojiWholeInsideItsButton) {
    UIEmojiBoardView board;
    // What a code point without a glyph in any font draws.
    const QImage missingGlyph = UIEmojiBoardView::imageFromText(QString(QChar(0xE000))).qImage();
    uikit::View* content = board.scrollView()->contentView();
    for (int i = 0; i < UIEmojiBoardView::emojis().size(); ++i) {
        SCOPED_TRACE(i);
        auto* imageView = static_cast<uikit::ImageView*>(content->viewWithTag(500 + i));
        const QImage picture = imageView->image().qImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_NE(picture, missingGlyph);
        QRect drawn = visibleBounds(picture);
        double scaleX = imageView->width() / picture.width();
        double scaleY = imageView->height() / picture.height();
        QRectF shown(imageView->x() + drawn.x() * scaleX, imageView->y() + drawn.y() * scaleY,
                     drawn.width() * scaleX, drawn.height() * scaleY);
        EXPECT_TRUE(board.buttonAt(i)->frame().contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    }
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    EXPECT_TRUE(mireval::test::screenshotShows(&board, "emoji-board-first-page",
                                               {board.buttonAt(0), board.buttonAt(19)}));
}

}  // namespace
