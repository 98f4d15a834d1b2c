/*
 * Runs the text bubble of a text message: a background image view kept behind the text edit and
 * filling the bounds, with the edit inset by textInsets_. A mouse press on the edit's viewport
 * shows the select image and a release shows the normal one again. The custom context menu copies
 * textToCopy(). setMessageText keeps the whole message in messageText_ while only its head is
 * shown, so copying the whole bubble still yields the full message.
 */
#include "Classes/Chat/Cells/TextMsgBubleView.h"

#include "platform/uikit/ImageView.h"
#include "platform/uikit/MenuController.h"
#include "platform/uikit/MenuView.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/StringDrawing.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// Two images are the same when they are the same pixels with the same stretching.
bool sameImage(const uikit::Image& a, const uikit::Image& b) {
    // cacheKey matches when both images share the same pixel data; the cap sizes must match too,
    // since the same pixels stretched differently look different.
    return a.qImage().cacheKey() == b.qImage().cacheKey() && a.leftCapWidth() == b.leftCapWidth() &&
           a.topCapHeight() == b.topCapHeight();
}

}  // namespace

TextMsgBubleView::TextMsgBubleView(const QRectF& frame, uikit::View* superview)
    : TextView(frame, superview), backgroundImageView_(new uikit::ImageView(bounds(), this)) {
    // lower() keeps the image below the text edit, which is also a child of this view.
    backgroundImageView_->lower();
    QPlainTextEdit* edit = textEdit();
    // With no document margin, the edit's geometry, which layoutSubviews sets from textInsets_, is
    // the only spacing around the text.
    edit->document()->setDocumentMargin(0);
    // WrapAnywhere breaks long words or links mid-word so they never run past the bubble's width.
    edit->setWordWrapMode(QTextOption::WrapAnywhere);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showCopyMenu(at); });
}

void TextMsgBubleView::setNormalImage(const uikit::Image& image) {
    // An equal image returns before showImage, so setting the stored image again never replaces
    // the image currently shown.
    if (sameImage(image, normalImage_)) {
        return;
    }
    normalImage_ = image;
    showImage(normalImage_);
}

void TextMsgBubleView::setSelectImage(const uikit::Image& image) {
    if (sameImage(image, selectImage_)) {
        return;
    }
    selectImage_ = image;
    // The select image shows at once and stays until the next mouse release shows normalImage_
    // again.
    showImage(selectImage_);
}

void TextMsgBubleView::setViewFrame(const QRectF& frame) {
    backgroundImageView_->setFrame(QRectF(QPointF(0, 0), frame.size()));
    setFrame(frame);
    layoutSubviews();
}

void TextMsgBubleView::setTextInsets(const QMarginsF& insets) {
    textInsets_ = insets;
    layoutSubviews();
}

QString TextMsgBubleView::shownText(const QString& text) {
    return uikit::StringDrawing::head(text, kShownLength);
}

void TextMsgBubleView::setMessageText(const QString& text) {
    messageText_ = text;
    setText(shownText(text));
}

QString TextMsgBubleView::textToCopy() const {
    QString selected = textEdit()->textCursor().selectedText();
    // A selection across lines holds paragraph separators in place of line breaks.
    selected.replace(QChar::ParagraphSeparator, u'\n');
    if (!selected.isEmpty())
        return selected;
    const QString shown = text();
    // The shown text still equals the head of messageText_, so the full message is copied;
    // otherwise the shown text is copied. For example, a 1500-unit message shows 1000 units and
    // "…" but copies all 1500.
    return shown == shownText(messageText_) ? messageText_ : shown;
}

void TextMsgBubleView::layoutSubviews() {
    backgroundImageView_->setFrame(bounds());
    textEdit()->setGeometry(bounds().marginsRemoved(textInsets_).toRect());
}

bool TextMsgBubleView::eventFilter(QObject* watched, QEvent* event) {
    // Only events for the viewport, where a QPlainTextEdit receives its mouse input, switch
    // images; every event still goes on to TextView's filter.
    if (watched == textEdit()->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                showImage(selectImage_);
                break;
            case QEvent::MouseButtonRelease:
                showImage(normalImage_);
                break;
            default:
                break;
        }
    }
    return TextView::eventFilter(watched, event);
}

void TextMsgBubleView::showImage(const uikit::Image& image) {
    backgroundImageView_->setImage(image);
}

void TextMsgBubleView::showCopyMenu(const QPoint& at) {
    auto& menu = uikit::MenuController::shared();
    // The text is captured when the menu opens, so the action copies what was selected at that
    // moment.
    QString copied = textToCopy();
    menu.setMenuItems(
        {{QStringLiteral("拷贝"), [copied] { uikit::Pasteboard::general().setString(copied); }}});
    // The request position is in the edit's coordinates; mapping it into the bubble puts the
    // menu's 1×1 target rectangle at the pointer.
    QPointF inBubble = textEdit()->mapTo(this, at);
    menu.setTargetRect(QRectF(inBubble.x(), inBubble.y(), 1, 1), this);
    menu.setMenuVisible(true);
}
