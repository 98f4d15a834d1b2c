#pragma once

#include "platform/uikit/ImageView.h"

#include <QColor>

// A profile header's avatar: a picture with slightly rounded corners inside a one-point
// border, white at first.
class ProfileAvatarView : public uikit::ImageView {
    Q_OBJECT

  public:
    explicit ProfileAvatarView(const QRectF& frame, uikit::View* superview = nullptr);

    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    QColor borderColor_ = Qt::white;
};
