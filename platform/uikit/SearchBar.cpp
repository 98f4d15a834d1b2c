#include "platform/uikit/SearchBar.h"

#include "platform/uikit/SearchBarDelegate.h"

#include <algorithm>

#include <QFocusEvent>
#include <QPalette>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace uikit {

namespace {

constexpr double kMargin = 6;
constexpr double kFieldHeight = 30;
constexpr double kCancelWidth = 60;
constexpr double kFieldRadius = 14;
constexpr int kFontPixels = 15;
// The magnifier's square at the field's left, and the room the text leaves for it.
constexpr double kIconLeft = 8;
constexpr double kIconSize = 16;
constexpr int kTextLeft = 30;
constexpr int kTextRight = 5;
// What Qt's line edit keeps between its contents' edge and the text.
constexpr int kLineEditTextInset = 2;

void drawMagnifier(QPainter& painter, const QRectF& square) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = square.width() / 32;
    painter.setPen(QPen(QColor(120, 120, 120), 3.5 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(
        QRectF(square.left() + 5 * unit, square.top() + 5 * unit, 16 * unit, 16 * unit));
    painter.drawLine(QPointF(square.left() + 19 * unit, square.top() + 19 * unit),
                     QPointF(square.left() + 27 * unit, square.top() + 27 * unit));
    painter.restore();
}

}  // namespace

SearchBar::SearchBar(const QRectF& frame, View* superview) : View(frame, superview) {
    // Until the field exists the bar takes a tab into it and hands it on (a click on the field
    // builds it below).
    setFocusPolicy(Qt::TabFocus);
    // The bar's gradient fills it whole.
    setOpaque(tint_.alpha() == 255);
    layoutSubviews();
}

QLineEdit* SearchBar::field() {
    if (field_ != nullptr) {
        return field_;
    }
    field_ = new QLineEdit(this);
    // The bar draws the rounded field and its magnifier; the line edit lies on it, clear.
    field_->setFrame(false);
    field_->setFont(fieldFont());
    field_->setTextMargins(kTextLeft, 0, kTextRight, 0);
    field_->setPlaceholderText(placeholder_);
    // Qt's clear button reads its picture through Qt's image format plugins, which load with
    // their decoders on first use: it is added when the field first holds text, the only time
    // it shows, rather than while the first screen is built.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !field_->isClearButtonEnabled()) {
            field_->setClearButtonEnabled(true);
        }
    });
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
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(field_);
    layoutSubviews();
    field_->show();
    update();
    return field_;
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
    if (field_ != nullptr) {
        field_->removeEventFilter(this);
    }
}

QString SearchBar::text() const {
    return field_ != nullptr ? field_->text() : QString();
}

void SearchBar::setText(const QString& text) {
    if (field_ != nullptr || !text.isEmpty()) {
        field()->setText(text);
    }
}

QString SearchBar::placeholder() const {
    return placeholder_;
}

void SearchBar::setPlaceholder(const QString& placeholder) {
    placeholder_ = placeholder;
    if (field_ != nullptr) {
        field_->setPlaceholderText(placeholder);
    }
    update();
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
    setOpaque(tint_.alpha() == 255);
    if (cancel_ != nullptr) {
        styleCancel();
    }
    update();
}

bool SearchBar::becomeFirstResponder() {
    field()->setFocus(Qt::OtherFocusReason);  // the focus filter asks the delegate
    return isFirstResponder();
}

void SearchBar::resignFirstResponder() {
    if (field_ != nullptr) {
        field_->clearFocus();
    }
}

bool SearchBar::isFirstResponder() const {
    return field_ != nullptr && field_->hasFocus();
}

QFont SearchBar::fieldFont() const {
    QFont fieldFont = font();
    fieldFont.setPixelSize(kFontPixels);
    return fieldFont;
}

// A clear line edit: the bar paints the white field under it.
void SearchBar::styleField() {
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
}

void SearchBar::styleCancel() {
    cancel_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-weight: bold; font-size: 12px;"
                       " border: 1px solid %1; border-radius: 5px; background: qlineargradient("
                       "x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3); }")
            .arg(tint_.darker(160).name(), tint_.lighter(115).name(), tint_.darker(120).name()));
}

void SearchBar::layoutSubviews() {
    const QRectF area = bounds();
    if (showsCancel_) {
        const double top = (area.height() - kFieldHeight) / 2;
        cancel_->setGeometry(
            QRectF(area.width() - kMargin - kCancelWidth, top, kCancelWidth, kFieldHeight)
                .toRect());
    }
    if (field_ != nullptr) {
        // Inside the field's one-point outline.
        field_->setGeometry(fieldFrame().adjusted(1, 1, -1, -1).toRect());
    }
}

QRectF SearchBar::fieldFrame() const {
    const QRectF area = bounds();
    const double right = area.width() - kMargin - (showsCancel_ ? kCancelWidth + kMargin : 0);
    return QRectF(kMargin, (area.height() - kFieldHeight) / 2, right - kMargin, kFieldHeight);
}

void SearchBar::drawRect(QPainter& painter, const QRectF&) {
    QRectF area = bounds();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, tint_.lighter(135));
    gradient.setColorAt(1, tint_);
    painter.fillRect(area, gradient);
    painter.setPen(tint_.darker(150));
    painter.drawLine(QPointF(0, area.height() - 0.5), QPointF(area.width(), area.height() - 0.5));
    const QRectF field = fieldFrame();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tint_.darker(140), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius - 0.5,
                            kFieldRadius - 0.5);
    painter.restore();
    drawMagnifier(painter,
                  QRectF(field.left() + kIconLeft, field.top() + (field.height() - kIconSize) / 2,
                         kIconSize, kIconSize));
    if (field_ == nullptr) {
        drawPlaceholder(painter);
    }
}

// Where and how the line edit would draw its placeholder, so building it changes no pixel.
void SearchBar::drawPlaceholder(QPainter& painter) const {
    if (placeholder_.isEmpty()) {
        return;
    }
    const QRect edit = fieldFrame().adjusted(1, 1, -1, -1).toRect();
    const QRect contents = edit.adjusted(kTextLeft, 0, -kTextRight, 0);
    const QFont placeholderFont = fieldFont();
    const QFontMetrics metrics(placeholderFont);
    const int height = std::max(metrics.boundingRect(placeholder_).height(), metrics.height());
    const QRect line(contents.x() + kLineEditTextInset,
                     contents.y() + (contents.height() - height + 1) / 2,
                     contents.width() - 2 * kLineEditTextInset, height);
    painter.save();
    painter.setFont(placeholderFont);
    painter.setPen(palette().placeholderText().color());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(placeholder_, Qt::ElideRight, line.width()));
    painter.restore();
}

void SearchBar::mousePressEvent(QMouseEvent* event) {
    // Once built, the line edit takes the presses on it; this one is on its outline.
    if (fieldFrame().contains(event->position())) {
        field()->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    View::mousePressEvent(event);
}

void SearchBar::focusInEvent(QFocusEvent* event) {
    if (field_ == nullptr) {
        field()->setFocus(event->reason());
        return;
    }
    View::focusInEvent(event);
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
