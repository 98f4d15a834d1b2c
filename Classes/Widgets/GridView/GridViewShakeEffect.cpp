#include "Classes/Widgets/GridView/GridViewShakeEffect.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr double kTilt = 0.03;           // radians either way
constexpr int kSwingMilliseconds = 130;  // from one side to the other

}  // namespace

GridViewShakeEffect::GridViewShakeEffect(QObject* parent)
    : QGraphicsEffect(parent), rocking_(new QVariantAnimation(this)) {
    angle_ = -kTilt;
    // There and back again in one loop, like an auto-reversing animation.
    rocking_->setStartValue(-kTilt);
    rocking_->setKeyValueAt(0.5, kTilt);
    rocking_->setEndValue(-kTilt);
    rocking_->setDuration(2 * kSwingMilliseconds);
    rocking_->setLoopCount(-1);
    connect(rocking_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    rocking_->start();
}

void GridViewShakeEffect::draw(QPainter* painter) {
    QPoint offset;
    QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    QRectF area(offset, pixmap.deviceIndependentSize());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(area.center());
    painter->rotate(qRadiansToDegrees(angle_));
    painter->translate(-area.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

QRectF GridViewShakeEffect::boundingRectFor(const QRectF& rect) const {
    // Room for the corners as they swing out.
    double margin = std::max(rect.width(), rect.height()) * kTilt;
    return rect.adjusted(-margin, -margin, margin, margin);
}
