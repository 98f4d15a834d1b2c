#pragma once

#include "platform/uikit/View.h"

#include <QString>

class QLineEdit;
class QPushButton;

namespace uikit {

class SearchBarDelegate;

// A 44-point bar with a rounded search field and an optional Cancel button. The field is a
// QLineEdit, so input methods, selection and the clipboard work as in any text field; it is
// built when first touched, focused or given text (the bar draws its placeholder until then: a
// line edit costs about a millisecond of a screen's first frame). Besides the delegate, the
// bar's events are Qt signals for the search display controller.
class SearchBar : public View {
    Q_OBJECT

  public:
    static constexpr double kHeight = 44;

    explicit SearchBar(const QRectF& frame = QRectF(0, 0, 320, kHeight), View* superview = nullptr);
    ~SearchBar() override;

    QString text() const;
    // Sets the text without telling the delegate (as a program's change is not the user's).
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    void setCancelButtonTitle(const QString& title);
    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& color);

    // Gives the field the keyboard (unless the delegate refuses) / takes it away.
    bool becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;

    SearchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }

    // The field and the Cancel button (built on first use), for tests and input-method code.
    QLineEdit* field();
    QPushButton* cancelButton();

  signals:
    void editingBegan();
    void editingEnded();
    void textEdited(const QString& text);
    void searchClicked();
    void cancelClicked();

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    QRectF fieldFrame() const;
    QFont fieldFont() const;
    void drawPlaceholder(QPainter& painter) const;
    void styleField();
    void styleCancel();

    QLineEdit* field_ = nullptr;
    QString placeholder_;
    QPushButton* cancel_ = nullptr;
    SearchBarDelegate* delegate_ = nullptr;
    bool showsCancel_ = false;
    QColor tint_ = QColor(112, 132, 152);
};

}  // namespace uikit
