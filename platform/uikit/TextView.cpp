#include "platform/uikit/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Keyboard.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// Height in points of the whole text of `edit` at its width, margins included.
double measuredHeight(const QPlainTextEdit* edit) {
    auto* layout = edit->document()->documentLayout();
    double height = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        height += layout->blockBoundingRect(block).height();
    }
    return std::ceil(height + 2 * edit->document()->documentMargin());
}

// The editor's layout, whose blocks keep their shaped glyphs from the moment their text
// changes: laying a block out again (the editor does so several times while it takes a new text,
// and again when it is resized) and repainting it (every frame of a scroll) then reuse them.
// Shaping is what costs, above all for colour emoji, whose glyphs the font engine decodes from
// their pictures on every shaping.
class ShapeKeepingLayout : public QPlainTextDocumentLayout {
  public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

  protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override {
        for (QTextBlock block = document()->findBlock(from);
             block.isValid() && block.position() <= from + charsAdded; block = block.next()) {
            block.layout()->setCacheEnabled(true);
        }
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
};

// Delivers now the resize that Qt keeps for a hidden widget until it is shown.
void deliverPendingResize(QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        return;
    }
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent resize(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &resize);
}

}  // namespace

const QString TextView::TextDidChangeNotification =
    QStringLiteral("TextViewTextDidChangeNotification");

TextView::TextView(const QRectF& frame, View* superview)
    : View(frame, superview), edit_(new QPlainTextEdit(this)) {
    Keyboard::shared();
    auto* document = new QTextDocument(edit_);
    document->setDocumentLayout(new ShapeKeepingLayout(document));
    edit_->setDocument(document);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setGeometry(rect());
    edit_->show();
    edit_->installEventFilter(this);
    edit_->viewport()->installEventFilter(this);
    setFocusProxy(edit_);
    // Only changes made by the user reach the handlers: setText blocks this signal.
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        fitHeightToContent();
        if (onTextChanged_) {
            onTextChanged_();
        }
        foundation::NotificationCenter::defaultCenter().post(TextDidChangeNotification, this);
    });
}

QString TextView::text() const {
    return edit_->toPlainText();
}

void TextView::setText(const QString& text) {
    QSignalBlocker blocker(edit_);
    if (!edit_->isReadOnly()) {
        edit_->setPlainText(text);
        fitHeightToContent();
        return;
    }
    // A read-only view (a message shown in a list, a cell taken back from the reuse pool) lays
    // its new text out once, at its new width: shown again with its own text it keeps its
    // layout. Without its old text, the editor takes the size it was given while hidden at
    // once, rather than when it shows (laying the text out again); and the document takes the
    // text itself, since the editor's own setter formats the whole text after inserting it
    // (laying it out a second time) only to reset what a user typed.
    if (text == edit_->toPlainText()) {
        return;
    }
    QTextDocument* document = edit_->document();
    document->setPlainText(QString());
    deliverPendingResize(edit_);
    deliverPendingResize(edit_->viewport());
    document->setPlainText(text);
    fitHeightToContent();
}

QFont TextView::font() const {
    return edit_->font();
}

void TextView::setFont(const QFont& font) {
    edit_->setFont(font);
    fitHeightToContent();
}

QColor TextView::textColor() const {
    return edit_->palette().color(QPalette::Text);
}

void TextView::setTextColor(const QColor& color) {
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Text, color);
    edit_->setPalette(palette);
}

bool TextView::isEditable() const {
    return !edit_->isReadOnly();
}

void TextView::setEditable(bool editable) {
    edit_->setReadOnly(!editable);
}

void TextView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
}

double TextView::contentHeight() const {
    return measuredHeight(edit_);
}

double TextView::heightForLineCount(int lines) const {
    // Measured on a scratch editor like this one, so that it matches contentHeight exactly.
    QPlainTextEdit scratch;
    scratch.setFrameShape(QFrame::NoFrame);
    scratch.setFont(edit_->font());
    scratch.resize(edit_->size());
    scratch.setPlainText(lines <= 1 ? QStringLiteral("-") : QString(lines - 1, QLatin1Char('\n')));
    return measuredHeight(&scratch);
}

void TextView::setGrowsWithContent(double minHeight, double maxHeight) {
    grows_ = true;
    minHeight_ = minHeight;
    maxHeight_ = std::max(minHeight, maxHeight);
    fitHeightToContent();
}

void TextView::becomeFirstResponder() {
    edit_->setFocus(Qt::OtherFocusReason);
}

void TextView::resignFirstResponder() {
    edit_->clearFocus();
}

bool TextView::isFirstResponder() const {
    return edit_->hasFocus();
}

void TextView::setOnTextChanged(std::function<void()> handler) {
    onTextChanged_ = std::move(handler);
}

void TextView::setOnWillChangeHeight(std::function<void(double)> handler) {
    onWillChangeHeight_ = std::move(handler);
}

void TextView::setOnDidChangeHeight(std::function<void(double)> handler) {
    onDidChangeHeight_ = std::move(handler);
}

void TextView::setOnReturn(std::function<bool()> handler) {
    onReturn_ = std::move(handler);
}

void TextView::setOnPaste(std::function<bool()> handler) {
    onPaste_ = std::move(handler);
}

void TextView::layoutSubviews() {
    edit_->setGeometry(rect());
}

bool TextView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_->viewport() && event->type() == QEvent::Wheel && !scrollEnabled_) {
        return true;
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && key->modifiers() == Qt::NoModifier && onReturn_ && onReturn_()) {
            return true;
        }
        if (key->matches(QKeySequence::Paste) && onPaste_ && onPaste_()) {
            return true;
        }
    }
    return View::eventFilter(watched, event);
}

void TextView::fitHeightToContent() {
    if (!grows_) {
        return;
    }
    // The editor must have the view's width before its text is measured.
    edit_->setGeometry(rect());
    double needed = contentHeight();
    double height = std::clamp(needed, minHeight_, maxHeight_);
    scrollEnabled_ = needed > maxHeight_;
    if (std::abs(height - frame().height()) < 0.5) {
        return;
    }
    if (onWillChangeHeight_) {
        onWillChangeHeight_(height);
    }
    QRectF grown = frame();
    grown.setHeight(height);
    setFrame(grown);
    edit_->setGeometry(rect());
    if (onDidChangeHeight_) {
        onDidChangeHeight_(height);
    }
}

}  // namespace uikit
