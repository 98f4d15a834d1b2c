/*
 * Draws a spinner of twelve round-capped spokes, with the spoke numbered step_ drawn brightest. A
 * timer owned by the view fires twelve times a second, and each tick moves step_ on by one spoke
 * and repaints, so the wheel turns about once a second. startAnimating and stopAnimating start and
 * stop that timer and show or hide the view. The style sets both the view's size and its default
 * colour, and setStyle resizes the view around its old centre.
 */
#include "platform/uikit/ActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace uikit {

namespace {

constexpr int kSpokes = 12;

double sideOf(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

QColor colorOf(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
}

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style, View* superview)
    : View(QRectF(0, 0, sideOf(style), sideOf(style)), superview),
      style_(style),
      color_(colorOf(style)),
      timer_(new QTimer(this)) {
    setUserInteractionEnabled(false);
    // Integer division gives 83 ms per tick, so a full turn takes 996 ms.
    timer_->setInterval(1000 / kSpokes);
    connect(timer_, &QTimer::timeout, this, &ActivityIndicatorView::advance);
    // The view starts hidden because hidesWhenStopped_ starts true and the view is not animating
    // yet.
    setHidden(true);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    color_ = colorOf(style);
    // setFrame puts the origin at 0,0, so the centre is saved first and then restored, and the
    // view grows or shrinks in place.
    QPointF centre = center();
    setFrame(QRectF(0, 0, sideOf(style), sideOf(style)));
    setCenter(centre);
    update();
}

void ActivityIndicatorView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, the view stays shown; the new setting takes effect at the next
    // stopAnimating.
    if (!animating_) {
        setHidden(hides);
    }
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) {
        return;
    }
    animating_ = true;
    setHidden(false);
    timer_->start();
    update();
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    timer_->stop();
    if (hidesWhenStopped_) {
        setHidden(true);
    }
    update();
}

QSizeF ActivityIndicatorView::sizeThatFits(const QSizeF&) const {
    return QSizeF(sideOf(style_), sideOf(style_));
}

void ActivityIndicatorView::drawRect(QPainter& painter, const QRectF&) {
    // The smaller side sets the radius, so a non-square frame still draws a round wheel. For
    // WhiteLarge (37): outer 18.5, inner 8.325, width 3.36.
    double side = std::min(bounds().width(), bounds().height());
    double outer = side / 2;
    double inner = outer * 0.45;
    double width = std::max(1.5, side / 11);
    painter.save();
    painter.translate(bounds().center());
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The brightest spoke is `step_`; those behind it fade out.
        int behind = (step_ - spoke + kSpokes) % kSpokes;
        QColor color = color_;
        // Alpha drops by a twelfth for each spoke behind step_, with a floor of one fifth. With
        // step_ 3, spoke 2 gets 11/12. Spoke 4 is 11 behind, so it gets 1/12, which is raised to
        // 0.2.
        color.setAlphaF(color_.alphaF() * std::max(0.2, 1.0 - behind / double(kSpokes)));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points straight up. Because y grows downward, higher spokes follow clockwise.
        double angle = spoke * 2 * std::numbers::pi / kSpokes - std::numbers::pi / 2;
        QPointF direction(std::cos(angle), std::sin(angle));
        // Each end is pulled in by half the pen width so the round caps stay between the inner and
        // outer circles.
        painter.drawLine(direction * (inner + width / 2), direction * (outer - width / 2));
    }
    painter.restore();
}

void ActivityIndicatorView::advance() {
    step_ = (step_ + 1) % kSpokes;
    update();
}

}  // namespace uikit
