/*
 * Pull-to-refresh header driven by the list's scroll events through three states: Normal, Pulling
 * once dragged beyond TriggerDistance, and Loading after a release beyond it. The owner forwards
 * scrolling and end of dragging, then calls the finished-loading method when its reload is done.
 * While Loading, the scroll view's top inset keeps the header in sight, up to LoadingInset. The
 * arrow is drawn by hand and turned by one animation; inset changes run on a separate animation
 * owned by the scroll view. Each refresh of the date line also stores its text in user defaults
 * under LastRefreshKey.
 */
#include "Classes/Widgets/RefreshTableHeaderView.h"

#include "Classes/Widgets/RefreshTableHeaderDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr double kArrowTurnSeconds = 0.18;
constexpr double kInsetOnFinishSeconds = 0.3;
const QColor kTextColor(150, 150, 150);

uikit::Label* makeLabel(const QFont& font, uikit::View* superview) {
    auto* label = new uikit::Label(QRectF(), superview);
    label->setAutoresizingMask(uikit::AutoresizingFlexibleWidth);
    label->setFont(font);
    label->setTextColor(kTextColor);
    label->setBackgroundColor(Qt::transparent);
    label->setTextAlignment(uikit::TextAlignment::Center);
    return label;
}

// "MM/dd/yyyy hh:mm" in local time, the hour of twelve, with the half of the day after it.
QString lastUpdatedText(const QDateTime& date) {
    const QDateTime local = date.toLocalTime();
    const int hour = local.time().hour();
    const QString half = foundation::localized(hour < 12 ? "AMSymbol" : "PMSymbol");
    const QString time = QStringLiteral("%1:%2")
                             .arg(hour % 12 == 0 ? 12 : hour % 12, 2, 10, QChar('0'))
                             .arg(local.time().minute(), 2, 10, QChar('0'));
    return QStringLiteral("最后更新: %1 %2 %3")
        .arg(local.toString(QStringLiteral("MM/dd/yyyy")), time, half);
}

}  // namespace

RefreshTableHeaderView::RefreshTableHeaderView(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview),
      lastUpdatedLabel_(makeLabel(uikit::Font::systemFont(12), this)),
      statusLabel_(makeLabel(uikit::Font::boldSystemFont(13), this)),
      activityView_(
          new uikit::ActivityIndicatorView(uikit::ActivityIndicatorViewStyle::Gray, this)),
      arrow_(uikit::Image::named(QStringLiteral("blueArrow.png"))),
      arrowTurn_(new QVariantAnimation(this)) {
    setBackgroundColor(Qt::black);
    setAutoresizingMask(uikit::AutoresizingFlexibleWidth);
    connect(arrowTurn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        arrowRotation_ = value.toDouble();
        setNeedsDisplay();
    });
    // Called by hand so the labels have frames before any layout pass; setState(Normal) then fills
    // the status text, shows the arrow and reads the date line.
    layoutSubviews();
    setState(Normal);
}

RefreshTableHeaderView::~RefreshTableHeaderView() = default;

void RefreshTableHeaderView::layoutSubviews() {
    const double width = bounds().width();
    const double height = bounds().height();
    // All parts sit at fixed distances from the header's bottom edge, the strip that shows first
    // when the list is pulled down.
    lastUpdatedLabel_->setFrame(QRectF(0, height - 30, width, 20));
    statusLabel_->setFrame(QRectF(0, height - 48, width, 20));
    activityView_->setFrame(QRectF(25, height - 38, 20, 20));
}

QRectF RefreshTableHeaderView::arrowRect() const {
    return QRectF(25, bounds().height() - 65, 30, 55);
}

void RefreshTableHeaderView::drawRect(QPainter& painter, const QRectF&) {
    if (!arrowShown_ || arrow_.isNull())
        return;
    const QRectF box = arrowRect();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the box's centre before rotating turns the arrow about that centre; the
    // image is then fitted into the box shifted to centre on the origin.
    painter.translate(box.center());
    painter.rotate(arrowRotation_);
    const QRectF fitted = uikit::ImageView::imageRect(arrow_.size(), box.translated(-box.center()),
                                                      uikit::ContentMode::ScaleAspectFit);
    arrow_.drawInRect(painter, fitted);
    painter.restore();
}

void RefreshTableHeaderView::turnArrow(double degrees, double seconds) {
    // A new turn starts from the current angle, so reversing during a turn continues from where
    // the arrow is rather than jumping.
    arrowTurn_->stop();
    if (seconds <= 0 || uikit::Animation::isInstant()) {
        arrowRotation_ = degrees;
        setNeedsDisplay();
        return;
    }
    arrowTurn_->setStartValue(arrowRotation_);
    arrowTurn_->setEndValue(degrees);
    arrowTurn_->setDuration(int(seconds * 1000));
    arrowTurn_->start();
}

void RefreshTableHeaderView::setState(int state) {
    switch (state) {
        case Pulling:
            statusLabel_->setText(foundation::localized("ReleaseRefresh"));
            turnArrow(180, kArrowTurnSeconds);
            break;
        case Normal:
            statusLabel_->setText(foundation::localized("PullDownRefresh"));
            // Only coming back from Pulling animates the arrow back; from any other state it snaps
            // to 0.
            turnArrow(0, state_ == Pulling ? kArrowTurnSeconds : 0);
            activityView_->stopAnimating();
            arrowShown_ = true;
            refreshLastUpdatedDate();
            break;
        case Loading:
            statusLabel_->setText(foundation::localized("Loading"));
            activityView_->startAnimating();
            arrowShown_ = false;
            break;
        // Unknown values change nothing, not even state_.
        default:
            return;
    }
    // Assigned after the switch, so the Normal case above still sees the previous state in state_.
    state_ = State(state);
    setNeedsDisplay();
}

void RefreshTableHeaderView::refreshLastUpdatedDate() {
    const std::optional<QDateTime> date =
        delegate_ != nullptr ? delegate_->egoRefreshTableHeaderDataSourceLastUpdated(*this)
                             : std::nullopt;
    // No delegate, or no date from it, clears the line and leaves the stored text untouched.
    if (!date) {
        lastUpdatedLabel_->setText(QString());
        return;
    }
    const QString text = lastUpdatedText(*date);
    lastUpdatedLabel_->setText(text);
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // The formatted text is stored, not the date itself.
    defaults.setObject(QString::fromLatin1(LastRefreshKey), text);
    defaults.synchronize();
}

bool RefreshTableHeaderView::delegateIsLoading() {
    return delegate_ != nullptr && delegate_->egoRefreshTableHeaderDataSourceIsLoading(*this);
}

void RefreshTableHeaderView::egoRefreshScrollViewDidScroll(uikit::ScrollView& scrollView) {
    const double offset = scrollView.contentOffset().y();
    if (superview() == &scrollView)
        setFrame(
            QRectF(0, -offset - bounds().height(), scrollView.bounds().width(), bounds().height()));
    QMarginsF inset = scrollView.contentInset();
    if (state_ == Loading) {
        // The inset follows how far the list is pulled, capped: offset -20 gives 20 while that is
        // below LoadingInset, a deeper pull gives LoadingInset, and any scroll down past the top
        // gives 0.
        inset.setTop(std::clamp(-offset, 0.0, LoadingInset));
        // Set only on a change, not on every scroll event.
        if (inset != scrollView.contentInset())
            scrollView.setContentInset(inset);
        return;
    }
    // State changes happen only while the finger drags and no reload runs.
    if (!scrollView.isDragging() || delegateIsLoading())
        return;
    // Pulling goes back to Normal only while the offset lies between -TriggerDistance and 0.
    if (state_ == Pulling && offset > -TriggerDistance && offset < 0)
        setState(Normal);
    else if (state_ == Normal && offset < -TriggerDistance)
        setState(Pulling);
    // Outside Loading the top inset is brought back to 0 while dragging, clearing one left over
    // from a reload.
    if (inset.top() != 0) {
        inset.setTop(0);
        scrollView.setContentInset(inset);
    }
}

void RefreshTableHeaderView::egoRefreshScrollViewDidEndDragging(uikit::ScrollView& scrollView) {
    // A release counts only at or beyond -TriggerDistance, whatever state_ is; a release while the
    // delegate still reports loading starts nothing.
    if (scrollView.contentOffset().y() > -TriggerDistance || delegateIsLoading())
        return;
    if (delegate_ != nullptr)
        delegate_->egoRefreshTableHeaderDidTriggerRefresh(*this);
    setState(Loading);
    // At once rather than over 0.2 s, so that the list, let go, settles onto the new inset.
    animateTopInset(scrollView, LoadingInset, 0);
}

void RefreshTableHeaderView::egoRefreshScrollViewDataSourceDidFinishedLoading(
    uikit::ScrollView& scrollView) {
    // The inset eases back over kInsetOnFinishSeconds while the labels and arrow return to Normal
    // at once.
    animateTopInset(scrollView, 0, kInsetOnFinishSeconds);
    setState(Normal);
}

void RefreshTableHeaderView::animateTopInset(uikit::ScrollView& scrollView, double top,
                                             double seconds) {
    // Stops an earlier inset change so two animations do not both write the inset; started with
    // DeleteWhenStopped, stopping also deletes it.
    if (insetChange_)
        insetChange_->stop();
    const double from = scrollView.contentInset().top();
    // Holds the scroll view through a QPointer, so a scroll view deleted during the change stops
    // the updates instead of being written to.
    auto apply = [list = QPointer<uikit::ScrollView>(&scrollView)](double value) {
        if (list == nullptr)
            return;
        QMarginsF inset = list->contentInset();
        inset.setTop(value);
        list->setContentInset(inset);
    };
    if (seconds <= 0 || uikit::Animation::isInstant()) {
        apply(top);
        return;
    }
    // A child of the scroll view, so it is deleted along with it; the connection below uses the
    // animation as context and ends with it.
    auto* change = new QVariantAnimation(&scrollView);
    change->setStartValue(from);
    change->setEndValue(top);
    change->setDuration(int(seconds * 1000));
    connect(change, &QVariantAnimation::valueChanged, change,
            [apply](const QVariant& value) { apply(value.toDouble()); });
    insetChange_ = change;
    change->start(QAbstractAnimation::DeleteWhenStopped);
}
