/*
 * Wraps a frameless, transparent QLineEdit that always fills the view; its geometry is set at
 * construction and in each layout. Text, font, colour, alignment, echo mode and focus all live in
 * the editor, and the accessors pass through to it. Editor signals become control events: a user
 * edit sends editing-changed and posts TextDidChangeNotification. Return sends did-end-on-exit
 * unless the return handler refuses. An event filter on the editor turns focus in and out into
 * did-begin and did-end. The editor is the view's focus proxy, so focusing the view puts the
 * cursor in the text.
 */
#include "platform/uikit/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Keyboard.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace uikit {

const QString TextField::TextDidChangeNotification =
    QStringLiteral("TextFieldTextDidChangeNotification");

TextField::TextField(const QRectF& frame, View* superview)
    : Control(frame, superview), edit_(new QLineEdit(this)) {
    Keyboard::shared();
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    edit_->setGeometry(rect());
    edit_->show();
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    // textEdited is not emitted for setText, so changes made by the program send neither the event
    // nor the notice.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        sendActionsForControlEvents(ControlEventEditingChanged);
        foundation::NotificationCenter::defaultCenter().post(TextDidChangeNotification, this);
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        // With no return handler, return always sends the event; a handler answering false
        // withholds it.
        if (!onReturn_ || onReturn_()) {
            sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        }
    });
}

QString TextField::text() const {
    return edit_->text();
}

void TextField::setText(const QString& text) {
    edit_->setText(text);
}

QString TextField::placeholder() const {
    return edit_->placeholderText();
}

void TextField::setPlaceholder(const QString& placeholder) {
    edit_->setPlaceholderText(placeholder);
}

QFont TextField::font() const {
    return edit_->font();
}

void TextField::setFont(const QFont& font) {
    edit_->setFont(font);
}

QColor TextField::textColor() const {
    return edit_->palette().color(QPalette::Text);
}

void TextField::setTextColor(const QColor& color) {
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Text, color);
    edit_->setPalette(palette);
}

Qt::Alignment TextField::textAlignment() const {
    return edit_->alignment();
}

void TextField::setTextAlignment(Qt::Alignment alignment) {
    edit_->setAlignment(alignment);
}

bool TextField::isSecureTextEntry() const {
    return edit_->echoMode() == QLineEdit::Password;
}

void TextField::setSecureTextEntry(bool secure) {
    edit_->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setMaxLength(int length) {
    // Zero or a negative length restores QLineEdit's default limit of 32767 characters.
    edit_->setMaxLength(length > 0 ? length : 32767);
}

void TextField::becomeFirstResponder() {
    edit_->setFocus(Qt::OtherFocusReason);
}

void TextField::resignFirstResponder() {
    edit_->clearFocus();
}

bool TextField::isFirstResponder() const {
    return edit_->hasFocus();
}

void TextField::setOnReturn(std::function<bool()> handler) {
    onReturn_ = std::move(handler);
}

void TextField::layoutSubviews() {
    edit_->setGeometry(rect());
}

void TextField::stateDidChange() {
    // The editor follows the control's enabled state, so a disabled field takes no typing or
    // focus.
    edit_->setEnabled(isEnabled());
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusIn) {
            sendActionsForControlEvents(ControlEventEditingDidBegin);
        } else if (event->type() == QEvent::FocusOut) {
            sendActionsForControlEvents(ControlEventEditingDidEnd);
        }
    }
    // Focus events are only observed, never consumed, so the editor still handles them itself.
    return Control::eventFilter(watched, event);
}

}  // namespace uikit
