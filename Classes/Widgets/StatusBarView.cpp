/*
 * Shows the notice by fading its alpha in, and hides it at once, after a fade-out, or when the
 * one-shot timer set by messageAlertWithAnimation fires. showCount_ tags each show: a dismissal
 * captures it when it starts and, when it finishes, hides the view only if no show came in
 * between. fadingIn_ tells that late finish whether a fade-in still sets the alpha. Each show or
 * dismissal first drops any pending timer.
 */
#include "Classes/Widgets/StatusBarView.h"

#include "platform/foundation/Timer.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <QPointer>

StatusBarView::StatusBarView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview), messageLable_(new uikit::Label(QRectF(40, 0, 320, 20), this)) {
    setBackgroundColor(Qt::black);
    // It lies over the top of the navigation bar: touches go through to the bar's buttons.
    setUserInteractionEnabled(false);
    auto* icon = new uikit::ImageView(QRectF(10, 0, 20, 20), this);
    icon->setImage(uikit::Image::named(QStringLiteral("advice_ico.png")).stretchableImage(2, 0));
    messageLable_->setBackgroundColor(Qt::transparent);
    messageLable_->setFont(uikit::Font::systemFont(12));
    messageLable_->setTextColor(Qt::white);
    setHidden(true);
}

StatusBarView::~StatusBarView() = default;

void StatusBarView::messageAlertWithAnimation(bool animated, bool dismissAnimated, double delay) {
    showMessageAlertWithAnimation(animated);
    dismissTimer_ = std::make_unique<foundation::Timer>(delay, false, [this, dismissAnimated] {
        dismissMessageAlertWithAnimation(dismissAnimated);
    });
}

void StatusBarView::showMessageAlertWithAnimation(bool animated) {
    dismissTimer_.reset();
    ++showCount_;
    raise();
    setHidden(false);
    setAlpha(0);
    if (!animated) {
        setAlpha(1);
        return;
    }
    fadingIn_ = true;
    QPointer<StatusBarView> self(this);
    uikit::Animation::animate(
        FadeSeconds, [this] { setAlpha(1); },
        [self](bool) {
            if (self)
                self->fadingIn_ = false;
        },
        QEasingCurve::InQuad);
}

void StatusBarView::dismissMessageAlertWithAnimation(bool animated) {
    dismissTimer_.reset();
    // Captured now, so that a show arriving before the fade-out ends moves showCount_ on and keeps
    // the new notice up.
    const unsigned showing = showCount_;
    if (!animated) {
        finishDismissal(showing);
        return;
    }
    QPointer<StatusBarView> self(this);
    uikit::Animation::animate(
        FadeSeconds, [this] { setAlpha(0); },
        [self, showing](bool) {
            if (self)
                self->finishDismissal(showing);
        },
        QEasingCurve::OutQuad);
}

std::optional<double> StatusBarView::scheduledDismissal() const {
    if (dismissTimer_ == nullptr || !dismissTimer_->isValid())
        return std::nullopt;
    return dismissTimer_->timeInterval();
}

void StatusBarView::finishDismissal(unsigned showing) {
    // Example: a dismissal captures 3, and a new show makes the count 4 mid-fade. The finish sees
    // 3 != 4 and restores alpha itself only when that show was not animated.
    if (showing != showCount_) {
        // A newer notice is up: the fade-out leaves it as its own fade-in (if any) makes it.
        if (!fadingIn_)
            setAlpha(1);
        return;
    }
    setHidden(true);
    setAlpha(1);
}
