/*
 * Builds a paged emoji keyboard. The constructor makes a paging scroll view 200 points high, and
 * the page dots are painted in the board's own strip below it, from 196 to 216. loadEmojis gives
 * every emoji an image view and a button at a place worked out from its index. A tap passes that
 * index to the delegate as the emoji's string. After a swipe settles, or after showPage, the
 * current page is updated and the dots are repainted.
 */
#include "Classes/Chat/Input/UIEmojiBoardView.h"

#include "Classes/Chat/Input/UIEmojiBoardViewDelegate.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/ScrollView.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// Every page of the scroll view is a whole board width, so page n starts at x = n * 320.
constexpr double BoardWidth = 320;
constexpr double BoardHeight = 216;
constexpr double PagesHeight = 200;
constexpr double DotsTop = 196;
constexpr double DotsHeight = 20;

}  // namespace

UIEmojiBoardView::UIEmojiBoardView(uikit::View* superview)
    : uikit::View(QRectF(0, 0, BoardWidth, BoardHeight), superview),
      scrollView_(new uikit::ScrollView(QRectF(0, 0, BoardWidth, PagesHeight), this)) {
    setObjectName(QStringLiteral("emojiBoard"));
    setBackgroundColor(QColor::fromRgbF(0.41F, 0.47F, 0.53F));
    scrollView_->setPagingEnabled(true);
    scrollView_->setDelegate(this);
    loadEmojis();
}

const QStringList& UIEmojiBoardView::emojis() {
    // Built once, on the first call; the initialisation of a function-local static runs a single
    // time.
    static const QStringList all = [] {
        static constexpr char16_t codes[] = {
            0xE415, 0xE056, 0xE057, 0xE414, 0xE405, 0xE106, 0xE418, 0xE417, 0xE40D, 0xE40A, 0xE404,
            0xE105, 0xE409, 0xE40E, 0xE402, 0xE108, 0xE403, 0xE058, 0xE407, 0xE401, 0xE40F, 0xE40B,
            0xE406, 0xE413, 0xE411, 0xE412, 0xE410, 0xE107, 0xE059, 0xE416, 0xE408, 0xE40C, 0xE11A,
            0xE10C, 0xE32C, 0xE32A, 0xE32D, 0xE328, 0xE32B, 0xE022, 0xE023, 0xE327, 0xE329, 0xE32F,
            0xE021, 0xE020, 0xE13C, 0xE326, 0xE11D, 0xE00E, 0xE421, 0xE420, 0xE00D, 0xE010, 0xE011,
            0xE41E, 0xE012, 0xE422, 0xE231, 0xE230, 0xE00F, 0xE41F, 0xE41C, 0xE41B, 0xE419, 0xE04A,
            0xE04B, 0xE04C, 0xE13D, 0xE306, 0xE030, 0xE110, 0xE032, 0xE303, 0xE437, 0xE445, 0xE033,
            0xE112, 0xE00A, 0xE009, 0xE10F, 0xE114, 0xE103, 0xE12F, 0xE311, 0xE42B, 0xE42A, 0xE018,
            0xE016, 0xE015, 0xE014, 0xE42C, 0xE013, 0xE20E, 0xE045, 0xE047, 0xE044, 0xE043, 0xE036,
            0xE01D, 0xE01B, 0xE154, 0xE132, 0xE21C, 0xE21D, 0xE21E, 0xE21F, 0xE220, 0xE221, 0xE222,
            0xE223, 0xE224, 0xE225, 0xE210, 0xE24D, 0xE214, 0xE507, 0xE203, 0xE20B, 0xE02F, 0xE024,
            0xE025, 0xE026, 0xE027, 0xE028, 0xE029, 0xE02A, 0xE02B, 0xE02C, 0xE02D, 0xE02E};
        QStringList list;
        for (char16_t code : codes) {
            // Each code is a single UTF-16 unit, so each entry is a one-character string.
            list.append(QString(QChar(code)));
        }
        return list;
    }();
    return all;
}

// The emoji drawn into a 30x30 picture. Its 50x50 image view hangs 10 points above its button
// and 12 to the right, so the emoji sits low and left in the picture: shown, it is centred
// across the button and whole below the top of the board.
uikit::Image UIEmojiBoardView::imageFromText(const QString& text) {
    QImage pixels(30, 30, QImage::Format_ARGB32_Premultiplied);
    // The picture is cleared to transparent, so only the glyph shows over the board's background.
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setFont(uikit::Font::systemFont(18));
    painter.drawText(QRectF(0, 8, 24, 22), Qt::AlignCenter, text);
    return uikit::Image(pixels);
}

int UIEmojiBoardView::pageCount() {
    auto count = static_cast<int>(emojis().size());
    // This is rounded-up division: 41 emoji at 20 a page give 2 full pages plus 1 partial page, 3
    // in all.
    return count / EmojisPerPage + (count % EmojisPerPage != 0 ? 1 : 0);
}

void UIEmojiBoardView::loadEmojis() {
    // Each cell is 320/5 = 64 wide and 200/4 = 50 high.
    const double cellWidth = BoardWidth / Columns;
    const double cellHeight = PagesHeight / Rows;
    uikit::View* content = scrollView_->contentView();
    for (int i = 0; i < emojis().size(); ++i) {
        // For example, i = 23 gives page 1, row (23 % 20) / 5 = 0 and column 3, so left = 320 + 3
        // * 64 = 512 and top = 0.
        int page = i / EmojisPerPage;
        int row = (i % EmojisPerPage) / Columns;
        int column = i % Columns;
        double left = page * BoardWidth + column * cellWidth;
        double top = row * cellHeight;
        // The 30x30 picture is stretched to fill this 50x50 view (ScaleToFill). The view is offset
        // +12, -10 from its cell, as the comment on imageFromText explains.
        auto* image = new uikit::ImageView(QRectF(left + 12, top - 10, 50, 50), content);
        image->setTag(ImageTagBase + i);
        image->setContentMode(uikit::ContentMode::ScaleToFill);
        image->setImage(imageFromText(emojis().at(i)));
        // This button covers the whole cell. Its tag, ButtonTagBase + i, is how buttonAt finds it.
        auto* button = new uikit::Button(QRectF(left, top, cellWidth, cellHeight), content);
        button->setTag(ButtonTagBase + i);
        // The lambda captures `i` by value, so each button reports its own index.
        button->addAction(uikit::ControlEventTouchUpInside,
                          [this, i](uikit::Control*) { emojiButtonClicked(i); });
    }
    // The content is exactly pageCount pages wide, so paging stops at the last page, even a partly
    // filled one.
    scrollView_->setContentSize(QSizeF(pageCount() * BoardWidth, PagesHeight));
}

uikit::Button* UIEmojiBoardView::buttonAt(int index) const {
    // Gives null when the tag finds no Button, because dynamic_cast maps a null pointer or a
    // non-button to null.
    return dynamic_cast<uikit::Button*>(scrollView_->viewWithTag(ButtonTagBase + index));
}

void UIEmojiBoardView::emojiButtonClicked(int index) {
    if (delegate_) {
        // The index is always within range, because only buttons made in loadEmojis call this,
        // each with its own index.
        delegate_->emojiBoardViewDidSelectEmoji(*this, emojis().at(index));
    }
}

void UIEmojiBoardView::showPage(int page) {
    currentPage_ = page;
    // The offset is page * 320; update() repaints the dots for the new current page.
    scrollView_->setContentOffset(QPointF(page * BoardWidth, 0), true);
    update();
}

void UIEmojiBoardView::scrollViewDidEndDecelerating(uikit::ScrollView& scrollView) {
    // The division truncates: an offset of 640 gives page 2.
    currentPage_ = static_cast<int>(scrollView.contentOffset().x() / BoardWidth);
    update();
}

void UIEmojiBoardView::drawRect(QPainter& painter, const QRectF& rect) {
    uikit::View::drawRect(painter, rect);
    // The page dots, the current one filled white.
    constexpr double dot = 6;
    constexpr double gap = 10;
    // The dot row is n * 16 - 10 wide, and it is centred. With 3 pages it is 38 wide, so left =
    // (320 - 38) / 2 = 141.
    double left = (BoardWidth - (pageCount() * (dot + gap) - gap)) / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int page = 0; page < pageCount(); ++page) {
        // Pages other than the current one use white at alpha 90 of 255.
        painter.setBrush(page == currentPage_ ? QColor(Qt::white) : QColor(255, 255, 255, 90));
        painter.drawEllipse(
            QRectF(left + page * (dot + gap), DotsTop + (DotsHeight - dot) / 2, dot, dot));
    }
}
