#pragma once

#include "platform/uikit/Label.h"

// The version line of the About page: its frame picture stretched across it, then its text.
class VersionLab : public uikit::Label {
    Q_OBJECT
  public:
    explicit VersionLab(const QRectF& frame = {}, uikit::View* superview = nullptr);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
};
