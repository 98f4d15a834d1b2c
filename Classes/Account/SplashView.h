#pragma once

#include "platform/uikit/View.h"

// The view of one guide page.
class SplashView : public uikit::View {
    Q_OBJECT
  public:
    explicit SplashView(const QRectF& frame = {}, uikit::View* superview = nullptr);
};
