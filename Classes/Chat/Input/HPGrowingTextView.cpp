/*
 * Wraps an inner text view and turns its callbacks into delegate calls: the constructor routes
 * height, text and return events from the inner view to the delegate, and the field follows the
 * inner view's height. Line counts are turned into heights in the current font and handed to the
 * inner view as its growth limits, so a font change must measure them again. The emoji board is
 * made on the first switch, kept afterwards, and shown while isShowEmoji_ is set.
 */
#include "Classes/Chat/Input/HPGrowingTextView.h"

#include "Classes/Chat/Input/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "platform/uikit/Font.h"

#include <QPlainTextEdit>

#include <algorithm>

HPGrowingTextView::HPGrowingTextView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview),
      internal_(new HPTextViewInternal(QRectF(0, 0, frame.width(), frame.height()), this)) {
    // The inner view calls back into this field for pasted files until the destructor clears this
    // pointer.
    internal_->setInputDelegate(this);
    internal_->setFont(uikit::Font::systemFont(14));
    internal_->setOnWillChangeHeight([this](double height) { internalHeightWillChange(height); });
    internal_->setOnDidChangeHeight([this](double height) {
        if (delegate_) {
            delegate_->growingTextViewDidChangeHeight(*this, height);
        }
    });
    internal_->setOnTextChanged([this] {
        if (delegate_) {
            delegate_->growingTextViewDidChange(*this);
        }
    });
    internal_->setOnReturn([this] { return returnPressed(); });
    // The minimum is measured before setMaxNumberOfLines, whose applyHeightLimits reads
    // minHeight_.
    minHeight_ = heightForLines(1);
    setMaxNumberOfLines(3);
}

HPGrowingTextView::~HPGrowingTextView() {
    // Clears the back-pointers so neither the board nor the inner view calls into the field once
    // it is gone.
    if (emoji_) {
        emoji_->setDelegate(nullptr);
    }
    internal_->setInputDelegate(nullptr);
}

double HPGrowingTextView::heightForLines(int lines) const {
    // Counts below one are raised to one, so the default minimum of 0 lines still gives a one-line
    // height.
    return internal_->heightForLineCount(std::max(lines, 1));
}

void HPGrowingTextView::setMinNumberOfLines(int lines) {
    minNumberOfLines_ = lines;
    minHeight_ = heightForLines(lines);
    applyHeightLimits();
    sizeToFit();
}

void HPGrowingTextView::setMaxNumberOfLines(int lines) {
    maxNumberOfLines_ = lines;
    maxHeight_ = heightForLines(lines);
    applyHeightLimits();
}

void HPGrowingTextView::applyHeightLimits() {
    // The upper limit is never below the lower: a minimum of 4 lines with a maximum of 3 gives
    // both limits the 4-line height.
    internal_->setGrowsWithContent(minHeight_, std::max(minHeight_, maxHeight_));
}

QString HPGrowingTextView::text() const {
    return internal_->text();
}

void HPGrowingTextView::setText(const QString& text) {
    internal_->setText(text);
}

QFont HPGrowingTextView::font() const {
    return internal_->font();
}

void HPGrowingTextView::setFont(const QFont& font) {
    internal_->setFont(font);
    // The maximum is measured first because setMinNumberOfLines reapplies both limits and then
    // sizes the field, so both heights are in the new font by then.
    setMaxNumberOfLines(maxNumberOfLines_);
    setMinNumberOfLines(minNumberOfLines_);
}

void HPGrowingTextView::sizeToFit() {
    QRectF fitted = frame();
    // Keeps the inner view's height when it is taller than the minimum.
    fitted.setHeight(std::max(minHeight_, internal_->frame().height()));
    setFrame(fitted);
}

void HPGrowingTextView::becomeFirstResponder() {
    internal_->becomeFirstResponder();
}

void HPGrowingTextView::resignFirstResponder() {
    internal_->resignFirstResponder();
}

void HPGrowingTextView::changeKeyBoard() {
    // The board is built only on the first switch to it, hidden until shown.
    if (!isShowEmoji_ && !emoji_) {
        emoji_ = new UIEmojiBoardView();
        emoji_->setParent(this, Qt::Widget);
        emoji_->setHidden(true);
        emoji_->setDelegate(this);
    }
    // Switched before the field takes the focus, so that the keyboard's coming already finds
    // the board in its place.
    isShowEmoji_ = !isShowEmoji_;
    if (!internal_->isFirstResponder()) {
        internal_->becomeFirstResponder();
    }
    if (delegate_) {
        delegate_->growingTextViewDidChangeInputView(*this);
    }
    emit inputViewChanged();
}

void HPGrowingTextView::layoutSubviews() {
    // The inner view always fills the field.
    internal_->setFrame(QRectF(0, 0, width(), height()));
}

void HPGrowingTextView::internalHeightWillChange(double height) {
    // The delegate hears the new height before the frame changes, so it can move the surrounding
    // layout while the old frame still stands.
    if (delegate_) {
        delegate_->growingTextViewWillChangeHeight(*this, height);
    }
    QRectF grown = frame();
    grown.setHeight(height);
    setFrame(grown);
}

bool HPGrowingTextView::returnPressed() {
    // The send key does nothing on an empty field.
    if (!hasText()) {
        // True takes the key, so no new line goes into the empty field; without a delegate, false
        // lets the key insert a new line.
        return true;
    }
    return delegate_ && delegate_->growingTextViewShouldReturn(*this);
}

void HPGrowingTextView::sendCopyFile(const QString& path, int fileType) {
    if (delegate_) {
        delegate_->growingTextViewSendCopyFile(*this, path, fileType);
    }
}

void HPGrowingTextView::emojiBoardViewDidSelectEmoji(UIEmojiBoardView& /*board*/,
                                                     const QString& emoji) {
    // The emoji goes at the end of the text wherever the cursor is, and the switch back to the
    // system keyboard allows one emoji for each opening of the board.
    QPlainTextEdit* edit = internal_->textEdit();
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(emoji);
    changeKeyBoard();
}
