#pragma once

#include "platform/uikit/View.h"

#include <QFont>
#include <QString>

#include <functional>

class QLineEdit;

namespace uikit {

// A one-line editable text, drawn and edited by a QLineEdit that fills the view, so input
// methods (Chinese included), selection, copy and paste work as on the desktop.
class TextField : public View {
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
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // Takes the keyboard focus; the keyboard notices follow.
    void becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;

    // Called after each change of the text by the user.
    void setOnTextChanged(std::function<void(const QString&)> handler);
    // Called when the field gains or loses the focus.
    void setOnDidBeginEditing(std::function<void()> handler);
    void setOnDidEndEditing(std::function<void()> handler);
    // Called for the return key; answering false leaves the focus where it is, true too: the
    // answer says whether the key was handled.
    void setOnReturn(std::function<bool()> handler);

    // The editor inside (for tests and input-method events).
    QLineEdit* lineEdit() const { return edit_; }

  protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* edit_;
    std::function<void(const QString&)> onTextChanged_;
    std::function<void()> onDidBeginEditing_;
    std::function<void()> onDidEndEditing_;
    std::function<bool()> onReturn_;
};

}  // namespace uikit
