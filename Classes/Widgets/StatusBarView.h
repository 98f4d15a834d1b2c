#pragma once

#include "platform/uikit/View.h"

#include <memory>
#include <optional>

namespace foundation {
class Timer;
}
namespace uikit {
class Label;
}

// The one-line notice laid over the window (its owner puts it under the shown navigation bar):
// an icon and a white caption on black, shown for new messages and friend requests. Hidden at
// rest; touches pass through it to what lies below. Main thread only.
class StatusBarView : public uikit::View {
    Q_OBJECT

  public:
    // Seconds each fade takes.
    static constexpr double FadeSeconds = 0.8;

    explicit StatusBarView(const QRectF& frame = {}, uikit::View* superview = nullptr);
    ~StatusBarView() override;

    // The caption (system font 12, white).
    uikit::Label* messageLable() const { return messageLable_; }

    // Shows the notice (fading in when `animated`) and hides it `delay` seconds later (fading
    // out when `dismissAnimated`). A notice shown again while one is up stays its full delay.
    void messageAlertWithAnimation(bool animated, bool dismissAnimated, double delay);
    // Shows the notice without scheduling its hiding (and drops a hiding still scheduled).
    void showMessageAlertWithAnimation(bool animated);
    // Hides the notice, fading out first when `animated`; afterwards its alpha is 1 again for
    // the next notice.
    void dismissMessageAlertWithAnimation(bool animated);
    // The delay of the hiding still scheduled, if any.
    std::optional<double> scheduledDismissal() const;

  private:
    void finishDismissal(unsigned showing);

    uikit::Label* messageLable_;
    std::unique_ptr<foundation::Timer> dismissTimer_;
    // Counts the shows, so that a fade-out that a newer notice overtook leaves it shown.
    unsigned showCount_ = 0;
    bool fadingIn_ = false;
};
