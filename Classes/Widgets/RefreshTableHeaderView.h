#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <QPointer>

class QVariantAnimation;
class RefreshTableHeaderDelegate;

namespace uikit {
class ActivityIndicatorView;
class Label;
class ScrollView;
}  // namespace uikit

// The pull-down-to-refresh header of a list. The owner puts it into its scroll view behind the
// content view, as high as the list; it keeps its bottom at the content's top as the list
// scrolls, so it shows in the gap that a pull opens. It turns its arrow and says "release to
// refresh" once the list is pulled 65 points or more, and shows a spinner with the list held 60
// points down while the owner reloads. The owner forwards its scroll view's events to the three
// calls below. Main thread only.
class RefreshTableHeaderView : public uikit::View {
    Q_OBJECT

  public:
    enum State { Pulling = 0, Normal = 1, Loading = 2 };
    // How far the list is pulled before a release reloads it, and how far it stays pulled
    // while loading.
    static constexpr double TriggerDistance = 65;
    static constexpr double LoadingInset = 60;
    // The user-defaults key of the last date line shown.
    static constexpr const char* LastRefreshKey = "RefreshTableView_LastRefresh";

    explicit RefreshTableHeaderView(const QRectF& frame = {}, uikit::View* superview = nullptr);
    ~RefreshTableHeaderView() override;

    // Not owned.
    RefreshTableHeaderDelegate* delegate() const { return delegate_; }
    void setDelegate(RefreshTableHeaderDelegate* delegate) { delegate_ = delegate; }

    State state() const { return state_; }
    // Shows `state`: its text, the arrow turned, straight or hidden, the spinner.
    void setState(int state);
    // Asks the delegate for its last update and shows it in the date line (which is kept in
    // the user defaults); clears the line when the delegate gives none.
    void refreshLastUpdatedDate();

    // Forwarded by the owner from its scroll view's delegate.
    void egoRefreshScrollViewDidScroll(uikit::ScrollView& scrollView);
    void egoRefreshScrollViewDidEndDragging(uikit::ScrollView& scrollView);
    // The owner's reload is done: the list goes back up and the header to its normal state.
    void egoRefreshScrollViewDataSourceDidFinishedLoading(uikit::ScrollView& scrollView);

    uikit::Label* statusLabel() const { return statusLabel_; }
    uikit::Label* lastUpdatedLabel() const { return lastUpdatedLabel_; }
    uikit::ActivityIndicatorView* activityView() const { return activityView_; }
    // The arrow's turn in degrees (0 pointing down, 180 up) and whether it is shown.
    double arrowRotation() const { return arrowRotation_; }
    bool arrowShown() const { return arrowShown_; }

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

  private:
    bool delegateIsLoading();
    // Turns the arrow to `degrees`, over `seconds` (0: at once).
    void turnArrow(double degrees, double seconds);
    // Moves `scrollView`'s top inset to `top`, over `seconds`.
    void animateTopInset(uikit::ScrollView& scrollView, double top, double seconds);
    QRectF arrowRect() const;

    RefreshTableHeaderDelegate* delegate_ = nullptr;
    State state_ = Normal;
    uikit::Label* lastUpdatedLabel_;
    uikit::Label* statusLabel_;
    uikit::ActivityIndicatorView* activityView_;
    uikit::Image arrow_;
    double arrowRotation_ = 0;
    bool arrowShown_ = true;
    QVariantAnimation* arrowTurn_;
    QPointer<QVariantAnimation> insetChange_;
};
