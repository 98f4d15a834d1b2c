#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/uikit/View.h"

namespace uikit {

class AlertViewDelegate;
class PanelButton;

// A modal panel in the middle of the window with a title, a message and buttons; the rest of
// the window is dimmed and takes no touches while it shows. The cancel button has index 0 and
// the other buttons follow in the order given. A pressed button is reported to the delegate,
// then the alert closes and deletes itself.
class AlertView : public View {
    Q_OBJECT

  public:
    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
              const QString& cancelButtonTitle, const QStringList& otherButtonTitles = {});

    QString title() const { return title_; }
    QString message() const { return message_; }
    void setMessage(const QString& message);
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }

    // Adds a button and returns its index.
    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const { return int(titles_.size()); }
    QString buttonTitleAtIndex(int index) const { return titles_.value(index); }
    int cancelButtonIndex() const { return cancelIndex_; }
    // The index of the first button that is not the cancel button, or -1.
    int firstOtherButtonIndex() const;
    // The button drawn for `index` while shown (null otherwise), for tests.
    PanelButton* buttonAtIndex(int index) const;

    // Shows the alert over the key window (else the frontmost shown top-level view), or over
    // `host` when given.
    void show(View* host = nullptr);
    bool isShowing() const { return showing_; }
    // Closes the alert as a press of the button does, but without the clicked report.
    void dismissWithClickedButtonIndex(int index, bool animated);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void pressed(int index);
    QRectF panelRect() const;
    double textHeight(const QString& text, const QFont& font) const;
    QFont titleFont() const;
    QFont messageFont() const;
    bool buttonsSideBySide() const { return titles_.size() == 2; }

    QString title_;
    QString message_;
    AlertViewDelegate* delegate_ = nullptr;
    QStringList titles_;
    int cancelIndex_ = -1;
    QList<QPointer<PanelButton>> buttons_;
    bool showing_ = false;
};

}  // namespace uikit
