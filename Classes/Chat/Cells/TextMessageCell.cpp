#include "Classes/Chat/Cells/TextMessageCell.h"

#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"

#include <QCache>

#include <cmath>

namespace {

constexpr double kMaxTextWidth = 200;
// The text's margins inside the bubble: the tail's side takes 15 points, the other 10.
const QMarginsF kOwnTextInsets(10, 10, 15, 10);
const QMarginsF kOtherTextInsets(15, 10, 10, 10);
// Texts whose sizes are kept.
constexpr int kMeasuredTexts = 4000;

// The size of `text` in the bubble's font at its widest. Measuring shapes the text, which costs
// most of configuring a cell; rows scrolled back into view show texts measured before.
QSizeF textSize(const QString& text) {
    static QCache<QString, QSizeF> measured(kMeasuredTexts);
    if (const QSizeF* known = measured.object(text))
        return *known;
    const QSizeF size = uikit::StringDrawing::sizeWithFont(text, uikit::Font::systemFont(16),
                                                           QSizeF(kMaxTextWidth, 9999),
                                                           uikit::LineBreakMode::CharacterWrap);
    measured.insert(text, new QSizeF(size));
    return size;
}

}  // namespace

TextMessageCell::TextMessageCell(const QString& reuseIdentifier)
    : ChatMessageBaseCell(reuseIdentifier),
      bubble_(new TextMsgBubleView(QRectF(), contentView())),
      status_(makeStatusLabel()) {
    bubble_->setEditable(false);
    bubble_->setScrollEnabled(false);
    bubble_->setFont(uikit::Font::systemFont(16));
    bubble_->setTextColor(QColor(50, 50, 50));
    bubble_->setBackgroundColor(Qt::transparent);
}

void TextMessageCell::setBtnWithString(const QString& message) {
    const QString text = TextMsgBubleView::shownText(message);
    const QSizeF size = textSize(text);
    double w = std::ceil(size.width());
    double h = std::ceil(size.height());
    setHeight(h + 40);
    if (messageFrom_) {
        bubble_->setTextInsets(kOwnTextInsets);
        bubble_->setViewFrame(QRectF(238 - w, 10, w + 25, h + 20));
        bubble_->setSelectImage(BG_press_self());
        bubble_->setNormalImage(BG_normal_self());
        placeStatusLabel(status_, bubble_->frame(), true, (h + 40) / 2);
        status_->setHidden(false);
    } else {
        bubble_->setTextInsets(kOtherTextInsets);
        bubble_->setViewFrame(QRectF(54, 10, w + 25, h + 20));
        bubble_->setSelectImage(BG_press_other());
        bubble_->setNormalImage(BG_normal_other());
        status_->setHidden(true);
    }
    bubble_->setMessageText(message);
}

void TextMessageCell::editingChanged(bool editing) {
    bubble_->setUserInteractionEnabled(!editing);
}
