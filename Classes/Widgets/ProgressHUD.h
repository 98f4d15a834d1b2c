#pragma once

#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "platform/uikit/View.h"

class ProgressHUDDelegate;
class QVariantAnimation;

namespace foundation {
class Timer;
}
namespace uikit {
class Label;
}

// A waiting or result panel laid over a view: an activity indicator, a round progress view or
// a custom view, with a caption and a detail caption, on a rounded black panel. It covers the
// view's bounds and takes the touches meant for the view while it is shown. Main thread only,
// except the setters of the mode, the captions and the progress (see below).
class ProgressHUD : public uikit::View {
    Q_OBJECT

  public:
    enum Mode { Indeterminate = 0, Determinate = 1, CustomView = 2 };
    enum AnimationType { Fade = 0, Zoom = 1 };

    // A hidden panel covering `view`'s bounds, added to nothing yet. A null view gives an empty
    // frame (and a warning).
    explicit ProgressHUD(uikit::View* view);
    ~ProgressHUD() override;

    // Told hudWasHidden after every hide; not owned.
    void setDelegate(ProgressHUDDelegate* delegate);

    // 0 a spinning activity indicator, 1 a round progress view, 2 the custom view (the spinner
    // while there is none). Callable from any thread: off the main thread the change is handed
    // to the main thread without waiting, as are the setters of the captions and the progress.
    int mode() const { return mode_; }
    void setMode(int mode);
    QString labelText() const { return labelText_; }
    void setLabelText(const QString& text);
    QString detailsLabelText() const { return detailsLabelText_; }
    void setDetailsLabelText(const QString& text);
    // From 0 to 1, shown by the round progress view in mode 1.
    float progress() const { return progress_; }
    void setProgress(float progress);

    // Shown in mode 2; the panel takes ownership (and deletes a custom view set before).
    uikit::View* customView() const { return customView_; }
    void setCustomView(uikit::View* view);
    // The view shown above the captions for the current mode.
    uikit::View* indicator() const { return indicator_; }

    // Zoom (the default) scales the panel while it fades; any other value only fades.
    int animationType() const { return animationType_; }
    void setAnimationType(int type) { animationType_ = type; }
    // Bold system 14 and bold system 12 unless set.
    QFont labelFont() const { return labelFont_; }
    void setLabelFont(const QFont& font);
    QFont detailsLabelFont() const { return detailsLabelFont_; }
    void setDetailsLabelFont(const QFont& font);
    // The alpha of the panel's black fill, 0.8 unless set.
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    // The panel's offset from the centre of the view, in points.
    float xOffset() const { return xOffset_; }
    void setXOffset(float offset);
    float yOffset() const { return yOffset_; }
    void setYOffset(float offset);
    // The panel's size as the last layout made it.
    float panelWidth() const { return panelWidth_; }
    float panelHeight() const { return panelHeight_; }

    // With a grace time, show() waits that long and shows the panel only if a task is still
    // in progress then (set by the owner), so quick tasks show nothing.
    double graceTime() const { return graceTime_; }
    void setGraceTime(double seconds) { graceTime_ = seconds; }
    bool taskInProgress() const { return taskInProgress_; }
    void setTaskInProgress(bool inProgress) { taskInProgress_ = inProgress; }
    // Once shown, a hide asked for sooner than this waits until the panel was shown this long.
    double minShowTime() const { return minShowTime_; }
    void setMinShowTime(double seconds) { minShowTime_ = seconds; }
    // When set, a finished hide takes the panel out of its superview and deletes it (later,
    // from the event loop, after the delegate was told).
    bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeFromSuperViewOnHide_ = remove; }

    // Shows the panel (after the grace time, if any), fading in over 0.3 s when animated. A show
    // drops the hides still waiting from before it.
    void show(bool animated);
    // Hides the panel (once the minimum show time is over), fading out over 0.3 s when animated,
    // then tells the delegate. A hide asked for while another is on its way joins it.
    void hide(bool animated);
    // Hides the panel once, `seconds` from now (a later call replaces an earlier one).
    void disappearedAfterTime(double seconds, bool animated);

    // Makes a panel over `view`, adds it and shows it; null for a null view.
    static ProgressHUD* showHUDAddedTo(uikit::View* view, bool animated);
    // Hides the last panel among `view`'s subviews, which then removes and deletes itself;
    // false when there is none.
    static bool hideHUDForView(uikit::View* view, bool animated);
    // Lets go of a screen's panel once it was hidden: it tells its delegate nothing more, leaves
    // its superview and is deleted from the event loop; `hud` is cleared. Nothing for none.
    static void discard(QPointer<ProgressHUD>& hud);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

  private:
    // Off the main thread: queues `update` for the main thread and returns true.
    bool handedToMainThread(std::function<void(ProgressHUD&)> update);
    void updateIndicators();
    void layoutPanel();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void finishHiding();
    void cancelPendingHides();
    // Scales the panel about its centre (1 at rest), animated over `seconds`.
    void zoomTo(double from, double to, double seconds);
    bool zooms() const { return animationType_ == Zoom; }

    ProgressHUDDelegate* delegate_ = nullptr;
    int mode_ = Indeterminate;
    QString labelText_;
    QString detailsLabelText_;
    float progress_ = 0;
    QPointer<uikit::View> indicator_;
    QPointer<uikit::View> customView_;
    uikit::Label* label_;
    uikit::Label* detailsLabel_;
    int animationType_ = Zoom;
    QFont labelFont_;
    QFont detailsLabelFont_;
    float opacity_ = 0.8f;
    float xOffset_ = 0;
    float yOffset_ = 0;
    float panelWidth_ = 0;
    float panelHeight_ = 0;
    QRectF panelRect_;
    QSizeF indicatorSize_;
    QSizeF customViewSize_;
    double scale_ = 1;
    QVariantAnimation* zoom_ = nullptr;
    double graceTime_ = 0;
    double minShowTime_ = 0;
    bool taskInProgress_ = false;
    bool removeFromSuperViewOnHide_ = false;
    bool useAnimation_ = true;
    bool hiding_ = false;
    // Counts the shows, so that a hide's fade that a show overtook does not finish it.
    unsigned showCount_ = 0;
    QDateTime showStarted_;
    std::unique_ptr<foundation::Timer> graceTimer_;
    std::unique_ptr<foundation::Timer> minShowTimer_;
    std::unique_ptr<foundation::Timer> disappearTimer_;
};
