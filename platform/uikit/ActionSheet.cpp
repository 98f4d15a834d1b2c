/*
 * Shows a dimming overlay over a whole view, with a panel of buttons that slides up from the
 * bottom. The constructor only records the titles, in the order destructive, others, cancel, and
 * remembers the destructive and cancel indices. showInView makes one PanelButton per title, lays
 * them out using sheetHeight and animates the panel in. A press tells the delegate of the click
 * and then dismisses: this reports will-dismiss and slides the panel out. After the animation it
 * hides the overlay, reports did-dismiss and deletes the overlay.
 */
#include "platform/uikit/ActionSheet.h"

#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/PanelButton.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace uikit {

namespace {

constexpr double kMargin = 20;
constexpr double kTop = 14;
constexpr double kButtonHeight = 44;
constexpr double kSpacing = 8;
// Extra room above a cancel button that closes the column.
constexpr double kCancelGap = 10;
constexpr double kSlideDuration = 0.3;
constexpr int kTitleFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate,
                         const QString& cancelButtonTitle, const QString& destructiveButtonTitle,
                         const QStringList& otherButtonTitles)
    : title_(title), delegate_(delegate) {
    setBackgroundColor(QColor(0, 0, 0, 100));
    setFocusPolicy(Qt::StrongFocus);
    // A null title (the QString default) means no such button, while an empty but non-null title
    // still adds one.
    if (!destructiveButtonTitle.isNull()) {
        destructiveIndex_ = addButtonWithTitle(destructiveButtonTitle);
    }
    for (const QString& other : otherButtonTitles) {
        addButtonWithTitle(other);
    }
    if (!cancelButtonTitle.isNull()) {
        cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
    }
}

int ActionSheet::addButtonWithTitle(const QString& title) {
    titles_.append(title);
    return int(titles_.size()) - 1;
}

int ActionSheet::firstOtherButtonIndex() const {
    // With a destructive button at 0 followed by two others, this returns 1; with only a
    // destructive and a cancel button, it returns −1.
    for (int index = 0; index < titles_.size(); ++index) {
        if (index != cancelIndex_ && index != destructiveIndex_) {
            return index;
        }
    }
    return -1;
}

PanelButton* ActionSheet::buttonAtIndex(int index) const {
    // QList::value returns a null pointer for an index out of range, and so for every index before
    // showInView has made the buttons.
    return buttons_.value(index);
}

QFont ActionSheet::titleFont() const {
    return Font::systemFont(14);
}

double ActionSheet::titleHeight() const {
    if (title_.isEmpty()) {
        return 0;
    }
    // The title is measured at the panel's text width with a practically unlimited height, so
    // every wrapped line counts. The kSpacing added after it keeps a gap before the first button.
    QRectF box(0, 0, bounds().width() - 2 * kMargin, 10000);
    return QFontMetricsF(titleFont()).boundingRect(box, kTitleFlags, title_).height() + kSpacing;
}

double ActionSheet::sheetHeight() const {
    // For example, no title and three buttons with cancel last give 14 + 3 × 52 + 14 + 10 = 194.
    double height = kTop + titleHeight() + titles_.size() * (kButtonHeight + kSpacing) + kTop;
    // The gap is added only when cancel is last and not alone. layoutSubviews uses the same test,
    // so the panel height and the button positions agree.
    if (cancelIndex_ >= 0 && cancelIndex_ == titles_.size() - 1 && titles_.size() > 1) {
        height += kCancelGap;
    }
    return height;
}

void ActionSheet::showInView(View* view) {
    if (showing_ || view == nullptr) {
        return;
    }
    showing_ = true;
    // The buttons are children of sheet_, so moving the sheet moves them all.
    sheet_ = new View(QRectF(), this);
    for (int index = 0; index < titles_.size(); ++index) {
        auto look = index == cancelIndex_        ? PanelButton::Look::SheetCancel
                    : index == destructiveIndex_ ? PanelButton::Look::SheetDestructive
                                                 : PanelButton::Look::Sheet;
        auto* button = new PanelButton(titles_.at(index), look, sheet_);
        button->setAction([this, index] { pressed(index); });
        buttons_.append(button);
    }
    view->addSubview(this);
    setFrame(view->bounds());
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Layout runs once the overlay has the view's size, so the panel's resting frame is known. The
    // panel is then pushed below the bottom edge by its own height and animated back to that
    // frame.
    layoutSubviews();
    setFocus();
    QRectF shown = sheet_->frame();
    sheet_->setFrame(shown.translated(0, shown.height()));
    Animation::animate(kSlideDuration, [this, shown] { sheet_->setFrame(shown); });
}

void ActionSheet::layoutSubviews() {
    if (sheet_ == nullptr) {
        return;
    }
    double height = sheetHeight();
    sheet_->setFrame(QRectF(0, bounds().height() - height, bounds().width(), height));
    double y = kTop + titleHeight();
    double width = bounds().width() - 2 * kMargin;
    for (int index = 0; index < buttons_.size(); ++index) {
        if (index == cancelIndex_ && index == buttons_.size() - 1 && index > 0) {
            y += kCancelGap;
        }
        buttons_.at(index)->setFrame(QRectF(kMargin, y, width, kButtonHeight));
        y += kButtonHeight + kSpacing;
    }
}

void ActionSheet::drawRect(QPainter& painter, const QRectF&) {
    if (sheet_ == nullptr) {
        return;
    }
    // The gradient panel and the title are painted by the overlay itself, within sheet_'s current
    // frame.
    QRectF panel = sheet_->frame();
    QLinearGradient body(panel.topLeft(), panel.bottomLeft());
    body.setColorAt(0, QColor(0x46, 0x4c, 0x58, 240));
    body.setColorAt(1, QColor(0x1c, 0x20, 0x28, 240));
    painter.fillRect(panel, body);
    painter.fillRect(QRectF(panel.left(), panel.top(), panel.width(), 1), QColor(0x9a, 0xa0, 0xaa));
    if (!title_.isEmpty()) {
        painter.setFont(titleFont());
        painter.setPen(QColor(0xe8, 0xe8, 0xe8));
        QRectF box(panel.left() + kMargin, panel.top() + kTop, panel.width() - 2 * kMargin,
                   titleHeight());
        painter.drawText(box, kTitleFlags, title_);
    }
}

void ActionSheet::pressed(int index) {
    // Presses that arrive after dismissal has begun are ignored, so the delegate hears only one
    // click.
    if (!showing_) {
        return;
    }
    if (delegate_ != nullptr) {
        delegate_->actionSheetClickedButtonAtIndex(this, index);
    }
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!showing_) {
        return;
    }
    // showing_ is cleared first, so a press or Escape during the slide-out cannot start a second
    // dismissal.
    showing_ = false;
    if (delegate_ != nullptr) {
        delegate_->actionSheetWillDismissWithButtonIndex(this, index);
    }
    // The completion may run after the sheet is gone, so it works through a QPointer and does
    // nothing if the object was deleted in the meantime. When animated is false, the slide runs
    // with duration 0.
    QPointer<ActionSheet> guarded = this;
    Animation::animate(
        animated ? kSlideDuration : 0,
        [this] { sheet_->setFrame(sheet_->frame().translated(0, sheet_->frame().height())); },
        [guarded, index](bool) {
            if (guarded == nullptr) {
                return;
            }
            guarded->setHidden(true);
            if (guarded->delegate_ != nullptr) {
                guarded->delegate_->actionSheetDidDismissWithButtonIndex(guarded, index);
            }
            // The overlay is removed only after the delegate has been told; deleteLater waits
            // until control returns to the event loop.
            guarded->deleteLater();
        });
}

void ActionSheet::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the dimmed view takes no touches
}

void ActionSheet::keyPressEvent(QKeyEvent* event) {
    // Escape acts as a press on Cancel, so the delegate sees the cancel index as the clicked
    // button. Without a cancel button, Escape is swallowed like every other key.
    if (event->key() == Qt::Key_Escape && cancelIndex_ >= 0) {
        pressed(cancelIndex_);
    } else {
        event->accept();
    }
}

}  // namespace uikit
