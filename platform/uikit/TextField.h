#pragma once

#include "platform/uikit/Control.h"

#include <QFont>
#include <QString>

#include <functional>

class QLineEdit;

namespace uikit {

// A one-line editable text, drawn and edited by a QLineEdit that fills the view, so input
// methods (Chinese included), selection, copy and paste work as on the desktop. As a control
// it sends the editing events: did begin and did end with the focus, changed after each edit
// by the user, and did end on exit for the return key.
class TextField : public Control {
    Q_OBJECT

  public:
    // Posted with the field as object after every change of its text by the user.
    static const QString TextDidChangeNotification;  // "TextFieldTextDidChangeNotification"

    explicit TextField(const QRectF& frame = {}, View* superview = nullptr);

    QString text() const;
    // Replaces the text (no change notice, as a program's own change).
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    QFont font() const;
    void setFont(const QFont& font);
    QColor textColor() const;
    void setTextColor(const QColor& color);
    Qt::Alignment textAlignment() const;
    void setTextAlignment(Qt::Alignment alignment);
    // Shows bullets in place of the characters (passwords).
    bool isSecureTextEntry() const;
    void setSecureTextEntry(bool secure);
    // At most this many characters (0: no limit).
    void setMaxLength(int length);

    // Takes the keyboard focus; the keyboard notices follow.
    void becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;

    // Asked for the return key before the did-end-on-exit event; answering false keeps the
    // event from being sent.
    void setOnReturn(std::function<bool()> handler);

    // The editor inside (for tests and input-method events).
    QLineEdit* lineEdit() const { return edit_; }

  protected:
    void layoutSubviews() override;
    void stateDidChange() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* edit_;
    std::function<bool()> onReturn_;
};

}  // namespace uikit
