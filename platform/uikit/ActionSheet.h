#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/uikit/View.h"

namespace uikit {

class ActionSheetDelegate;
class PanelButton;

// A modal panel that slides up from the bottom of a view with an optional title and a column
// of buttons; the rest of the view is dimmed and takes no touches. Indexes: the destructive
// button first, then the other buttons, then the cancel button. A pressed button is reported
// to the delegate, then the sheet slides away and deletes itself.
class ActionSheet : public View {
    Q_OBJECT

  public:
    ActionSheet(const QString& title, ActionSheetDelegate* delegate,
                const QString& cancelButtonTitle, const QString& destructiveButtonTitle,
                const QStringList& otherButtonTitles = {});

    QString title() const { return title_; }
    ActionSheetDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }

    // Adds a button at the end and returns its index.
    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const { return int(titles_.size()); }
    QString buttonTitleAtIndex(int index) const { return titles_.value(index); }
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    // The index of the first button that is neither cancel nor destructive, or -1.
    int firstOtherButtonIndex() const;
    // The button drawn for `index` while shown (null otherwise), for tests.
    PanelButton* buttonAtIndex(int index) const;

    // Slides the sheet up over `view` (which it covers whole).
    void showInView(View* view);
    bool isShowing() const { return showing_; }
    // Closes the sheet as a press of the button does, but without the clicked report.
    void dismissWithClickedButtonIndex(int index, bool animated);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void pressed(int index);
    double sheetHeight() const;
    double titleHeight() const;
    QFont titleFont() const;

    QString title_;
    ActionSheetDelegate* delegate_ = nullptr;
    QStringList titles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    QList<QPointer<PanelButton>> buttons_;
    View* sheet_ = nullptr;
    bool showing_ = false;
};

}  // namespace uikit
