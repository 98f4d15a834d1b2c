/*
 * A plain view for one guide page; it adds no behaviour.
 */
#include "Classes/Account/SplashView.h"

SplashView::SplashView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview) {}
