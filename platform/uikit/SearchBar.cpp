#include "platform/uikit/SearchBar.h"

#include "platform/uikit/SearchBarDelegate.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace uikit {

namespace {

constexpr double kMargin = 6;
constexpr double kFieldHeight = 30;
constexpr double kCancelWidth = 60;

// The magnifier drawn at the field's left.
QIcon magnifierIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(5, 5, 16, 16));
    painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(pixmap);
}

}  // namespace

SearchBar::SearchBar(const QRectF& frame, View* superview) : View(frame, superview) {
    field_ = new QLineEdit(this);
    // Qt's clear button reads its picture through Qt's image format plugins, which load with
    // their decoders on first use: it is added when the field first holds text, the only time
    // it shows, rather than while the first screen is built.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !field_->isClearButtonEnabled()) {
            field_->setClearButtonEnabled(true);
        }
    });
    field_->addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    field_->installEventFilter(this);
    styleField();
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (delegate_ != nullptr) {
            delegate_->searchBarTextDidChange(*this, text);
        }
        emit textEdited(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (delegate_ != nullptr) {
            delegate_->searchBarSearchButtonClicked(*this);
        }
        emit searchClicked();
    });
    layoutSubviews();
}

// The button is hidden until a search begins: it is built then, not with the first screen.
QPushButton* SearchBar::cancelButton() {
    if (cancel_ == nullptr) {
        cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
        cancel_->setFocusPolicy(Qt::NoFocus);
        cancel_->hide();
        styleCancel();
        connect(cancel_, &QPushButton::clicked, this, [this] {
            if (delegate_ != nullptr) {
                delegate_->searchBarCancelButtonClicked(*this);
            }
            emit cancelClicked();
        });
    }
    return cancel_;
}

SearchBar::~SearchBar() {
    field_->removeEventFilter(this);
}

QString SearchBar::text() const {
    return field_->text();
}

void SearchBar::setText(const QString& text) {
    field_->setText(text);
}

QString SearchBar::placeholder() const {
    return field_->placeholderText();
}

void SearchBar::setPlaceholder(const QString& placeholder) {
    field_->setPlaceholderText(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    Q_UNUSED(animated);
    showsCancel_ = shows;
    if (shows || cancel_ != nullptr) {
        cancelButton()->setVisible(shows);
    }
    layoutSubviews();
}

void SearchBar::setCancelButtonTitle(const QString& title) {
    cancelButton()->setText(title);
}

void SearchBar::setTintColor(const QColor& color) {
    tint_ = color;
    styleField();
    if (cancel_ != nullptr) {
        styleCancel();
    }
    update();
}

bool SearchBar::becomeFirstResponder() {
    field_->setFocus(Qt::OtherFocusReason);  // the focus filter asks the delegate
    return isFirstResponder();
}

void SearchBar::resignFirstResponder() {
    field_->clearFocus();
}

bool SearchBar::isFirstResponder() const {
    return field_->hasFocus();
}

void SearchBar::styleField() {
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 14px;"
                                         " background: white; padding: 0 4px; font-size: 15px; }")
                              .arg(tint_.darker(140).name()));
}

void SearchBar::styleCancel() {
    cancel_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-weight: bold; font-size: 12px;"
                       " border: 1px solid %1; border-radius: 5px; background: qlineargradient("
                       "x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3); }")
            .arg(tint_.darker(160).name(), tint_.lighter(115).name(), tint_.darker(120).name()));
}

void SearchBar::layoutSubviews() {
    QRectF area = bounds();
    double fieldTop = (area.height() - kFieldHeight) / 2;
    double right = area.width() - kMargin;
    if (showsCancel_) {
        cancel_->setGeometry(
            QRectF(right - kCancelWidth, fieldTop, kCancelWidth, kFieldHeight).toRect());
        right -= kCancelWidth + kMargin;
    }
    field_->setGeometry(QRectF(kMargin, fieldTop, right - kMargin, kFieldHeight).toRect());
}

void SearchBar::drawRect(QPainter& painter, const QRectF&) {
    QRectF area = bounds();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, tint_.lighter(135));
    gradient.setColorAt(1, tint_);
    painter.fillRect(area, gradient);
    painter.setPen(tint_.darker(150));
    painter.drawLine(QPointF(0, area.height() - 0.5), QPointF(area.width(), area.height() - 0.5));
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn) {
            if (delegate_ != nullptr && !delegate_->searchBarShouldBeginEditing(*this)) {
                field_->clearFocus();
                return true;
            }
            if (delegate_ != nullptr) {
                delegate_->searchBarTextDidBeginEditing(*this);
            }
            emit editingBegan();
        } else if (event->type() == QEvent::FocusOut) {
            if (delegate_ != nullptr) {
                delegate_->searchBarTextDidEndEditing(*this);
            }
            emit editingEnded();
        }
    }
    return View::eventFilter(watched, event);
}

}  // namespace uikit
