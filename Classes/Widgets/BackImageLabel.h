#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"

#include <QMarginsF>

// A label drawn over a stretched background image, its text kept inside inner margins (the
// unread-count badge of the conversation list, the online-user cells).
class BackImageLabel : public uikit::Label {
    Q_OBJECT

  public:
    explicit BackImageLabel(const QRectF& frame = {}, uikit::View* superview = nullptr);

    uikit::Image backGroundImage() const { return backGroundImage_; }
    void setBackGroundImage(const uikit::Image& image);
    // Margins of the text: top, left, bottom and right.
    QMarginsF textEdgeInsets() const { return textEdgeInsets_; }
    void setTextEdgeInsets(const QMarginsF& insets);

    // Where the text is drawn inside `rect`: the rectangle less the margins.
    QRectF textDrawingRect(const QRectF& rect) const {
        return rect.marginsRemoved(textEdgeInsets_);
    }

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void drawTextInRect(QPainter& painter, const QRectF& rect) override;

  private:
    uikit::Image backGroundImage_;
    QMarginsF textEdgeInsets_;
};
