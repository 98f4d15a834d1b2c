#pragma once

#include <QGraphicsEffect>

class QVariantAnimation;

// Draws its widget rocking about its centre, 0.03 radians either way every 0.13 s, without end.
class GridViewShakeEffect : public QGraphicsEffect {
    Q_OBJECT

  public:
    explicit GridViewShakeEffect(QObject* parent = nullptr);

    // The current tilt in radians.
    double angle() const { return angle_; }

  protected:
    void draw(QPainter* painter) override;
    QRectF boundingRectFor(const QRectF& rect) const override;

  private:
    double angle_ = 0;
    QVariantAnimation* rocking_;
};
