/*
 * Shows a modal alert. The constructor records the button titles, with the cancel title first when
 * given. show() adds the alert to a host view and builds one PanelButton per title. layoutSubviews
 * and drawRect both take the panel's place and size from panelRect. A press goes through pressed,
 * which reports to the delegate and then calls dismissWithClickedButtonIndex. That call fades the
 * whole view out, reports again and deletes the alert later. The showing_ flag makes every press
 * and dismissal after the first one do nothing.
 */
#include "platform/uikit/AlertView.h"

#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/Window.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace uikit {

namespace {

constexpr double kPanelWidth = 284;
constexpr double kPadding = 12;
constexpr double kButtonHeight = 43;
constexpr double kSpacing = 8;
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// The window an alert shows in: the key window, else the active one when it is a view, else
// the frontmost shown top-level view.
View* frontWindow() {
    // The key window is used only when it is visible.
    if (Window* key = Window::keyWindow(); key != nullptr && key->isVisible()) {
        return key;
    }
    if (auto* active = qobject_cast<View*>(QApplication::activeWindow())) {
        return active;
    }
    View* front = nullptr;
    // The last visible View in Qt's top-level list wins.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* view = qobject_cast<View*>(widget); view != nullptr && view->isVisible()) {
            front = view;
        }
    }
    return front;
}

}  // namespace

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : title_(title), message_(message), delegate_(delegate) {
    setBackgroundColor(QColor(0, 0, 0, 100));
    setFocusPolicy(Qt::StrongFocus);
    // A null title means no cancel button, so cancelIndex_ stays -1; an empty but non-null title
    // still makes one. When there is one, it is added first and gets index 0.
    if (!cancelButtonTitle.isNull()) {
        cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
    }
    for (const QString& other : otherButtonTitles) {
        addButtonWithTitle(other);
    }
}

void AlertView::setMessage(const QString& message) {
    message_ = message;
    setNeedsLayout();
}

int AlertView::addButtonWithTitle(const QString& title) {
    titles_.append(title);
    return int(titles_.size()) - 1;
}

// With a cancel button at 0 this returns 1, or -1 if cancel is the only button. Without a cancel
// button it returns 0.
int AlertView::firstOtherButtonIndex() const {
    for (int index = 0; index < titles_.size(); ++index) {
        if (index != cancelIndex_) {
            return index;
        }
    }
    return -1;
}

PanelButton* AlertView::buttonAtIndex(int index) const {
    // value() gives null for an index out of range and for a button that is already deleted.
    return buttons_.value(index);
}

void AlertView::show(View* host) {
    if (showing_) {
        return;
    }
    if (host == nullptr) {
        host = frontWindow();
    }
    if (host == nullptr) {
        deleteLater();  // nowhere to show it: it closes unseen
        return;
    }
    showing_ = true;
    // Buttons are built only here, one per title. Each button keeps its own index for pressed.
    for (int index = 0; index < titles_.size(); ++index) {
        auto look =
            index == cancelIndex_ ? PanelButton::Look::AlertCancel : PanelButton::Look::Alert;
        auto* button = new PanelButton(titles_.at(index), look, this);
        button->setAction([this, index] { pressed(index); });
        buttons_.append(button);
    }
    host->addSubview(this);
    // The alert covers the whole host, and the autoresizing mask keeps it covering the host when
    // the host is resized.
    setFrame(host->bounds());
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Laying out at once places the buttons before the first paint.
    layoutSubviews();
    setFocus();
    setAlpha(0);
    Animation::animate(0.2, [this] { setAlpha(1); });
}

void AlertView::pressed(int index) {
    if (!showing_) {
        return;
    }
    // The delegate hears of the click while showing_ is still true, before the dismissal reports.
    if (delegate_ != nullptr) {
        delegate_->alertViewClickedButtonAtIndex(this, index);
    }
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!showing_) {
        return;
    }
    // Clearing the flag first makes a second press or dismiss during the fade return early.
    showing_ = false;
    if (delegate_ != nullptr) {
        delegate_->alertViewWillDismissWithButtonIndex(this, index);
    }
    // The alert may be deleted before the fade ends, for example along with its host; the guard
    // then turns null and the completion does nothing.
    QPointer<AlertView> guarded = this;
    Animation::animate(
        animated ? 0.2 : 0, [this] { setAlpha(0); },
        [guarded, index](bool) {
            if (guarded == nullptr) {
                return;
            }
            guarded->setHidden(true);
            if (guarded->delegate_ != nullptr) {
                guarded->delegate_->alertViewDidDismissWithButtonIndex(guarded, index);
            }
            guarded->deleteLater();
        });
}

QFont AlertView::titleFont() const {
    return Font::boldSystemFont(18);
}

QFont AlertView::messageFont() const {
    return Font::systemFont(16);
}

double AlertView::textHeight(const QString& text, const QFont& font) const {
    if (text.isEmpty()) {
        return 0;
    }
    // The text box is 260 wide, and its 10000 height leaves the wrapped text practically
    // unbounded.
    QRectF box(0, 0, kPanelWidth - 2 * kPadding, 10000);
    return QFontMetricsF(font).boundingRect(box, kTextFlags, text).height();
}

QRectF AlertView::panelRect() const {
    double height = kPadding + textHeight(title_, titleFont());
    if (!message_.isEmpty()) {
        height += kSpacing / 2 + textHeight(message_, messageFont());
    }
    height += kPadding;
    int rows = buttonsSideBySide() ? 1 : int(titles_.size());
    // The button area is rows × 51 + 4. Two side-by-side buttons take one row (55). Three stacked
    // buttons take 157.
    height += rows * (kButtonHeight + kSpacing) + kPadding - kSpacing;
    // A message too long for the window is cut rather than pushing the buttons off screen.
    height = std::min(height, bounds().height() - 20);
    return QRectF((bounds().width() - kPanelWidth) / 2, (bounds().height() - height) / 2,
                  kPanelWidth, height);
}

void AlertView::layoutSubviews() {
    QRectF panel = panelRect();
    double inner = panel.width() - 2 * kPadding;
    double bottom = panel.bottom() - kPadding;
    if (buttonsSideBySide()) {
        // Each of the two buttons is (260 − 8) / 2 = 126 wide; index 0 goes on the left.
        double width = (inner - kSpacing) / 2;
        for (int index = 0; index < buttons_.size(); ++index) {
            if (buttons_.at(index) != nullptr) {
                buttons_.at(index)->setFrame(
                    QRectF(panel.left() + kPadding + index * (width + kSpacing),
                           bottom - kButtonHeight, width, kButtonHeight));
            }
        }
        return;
    }
    for (int index = int(buttons_.size()) - 1; index >= 0; --index) {
        // Stacked buttons keep the cancel button at the bottom.
        int row = index == cancelIndex_ ? int(buttons_.size()) - 1
                                        : index - (cancelIndex_ >= 0 && index > cancelIndex_);
        double top = bottom - (int(buttons_.size()) - row) * (kButtonHeight + kSpacing) + kSpacing;
        if (buttons_.at(index) != nullptr) {
            buttons_.at(index)->setFrame(
                QRectF(panel.left() + kPadding, top, inner, kButtonHeight));
        }
    }
}

void AlertView::drawRect(QPainter& painter, const QRectF&) {
    QRectF panel = panelRect();
    QPainterPath shape;
    shape.addRoundedRect(panel, 10, 10);
    QLinearGradient body(panel.topLeft(), panel.bottomLeft());
    body.setColorAt(0, QColor(0x28, 0x3c, 0x6e, 235));
    body.setColorAt(1, QColor(0x0c, 0x1a, 0x40, 235));
    painter.fillPath(shape, body);
    painter.setPen(QPen(QColor(0xe0, 0xe6, 0xf0), 2));
    painter.drawPath(shape);
    double inner = panel.width() - 2 * kPadding;
    double y = panel.top() + kPadding;
    painter.setPen(Qt::white);
    if (!title_.isEmpty()) {
        double height = textHeight(title_, titleFont());
        painter.setFont(titleFont());
        painter.drawText(QRectF(panel.left() + kPadding, y, inner, height), kTextFlags, title_);
        y += height + kSpacing / 2;
    }
    if (!message_.isEmpty()) {
        double buttonsTop = panel.bottom() - kPadding -
                            (buttonsSideBySide() ? 1 : titles_.size()) * (kButtonHeight + kSpacing);
        // When panelRect capped the height, the message is cut at the top of the buttons.
        double height = std::min(textHeight(message_, messageFont()), buttonsTop - y);
        painter.setFont(messageFont());
        painter.drawText(QRectF(panel.left() + kPadding, y, inner, height), kTextFlags, message_);
    }
}

void AlertView::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from reaching the views underneath.
    event->accept();  // the dimmed window takes no touches
}

void AlertView::keyPressEvent(QKeyEvent* event) {
    // Escape picks cancel when there is one. Return or Enter picks the first other button, or
    // cancel when cancel is the only button.
    if (event->key() == Qt::Key_Escape && cancelIndex_ >= 0) {
        pressed(cancelIndex_);
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               !titles_.isEmpty()) {
        int other = firstOtherButtonIndex();
        pressed(other >= 0 ? other : cancelIndex_);
    } else {
        // Other keys are accepted so they do not reach the window behind.
        event->accept();
    }
}

}  // namespace uikit
