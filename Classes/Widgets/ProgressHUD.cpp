/*
 * Draws a loading panel over a host view: a rounded translucent black box holding an indicator (a
 * spinner, a round progress view or a custom view) above up to two wrapped captions. layoutPanel
 * alone turns the indicator size, texts, fonts, offsets and the zoom scale_ into frames, and each
 * setter changing one of them calls it. Showing and hiding pass through a grace timer, a minimum
 * show time and a 0.3-second fade with an optional zoom. showCount_ ties each fade's completion to
 * its show, and finishHiding tells the delegate and may remove and free the panel.
 */
#include "Classes/Widgets/ProgressHUD.h"

#include "Classes/Widgets/MBRoundProgressView.h"
#include "Classes/Widgets/ProgressHUDDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/StringDrawing.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <QVariantAnimation>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 20;     // between the panel's edge and what it holds
constexpr double kCaptionGap = 4;  // between the indicator and the captions
constexpr double kMaxCaptionWidth = 220;
constexpr double kWrappedLinesGrowth = 40;  // room for the second line of a capped caption
constexpr double kCornerRadius = 10;
constexpr double kAnimationSeconds = 0.3;
constexpr double kZoomedIn = 1.5;
constexpr double kZoomedOut = 0.5;
constexpr double kFadedOut = 0.02;

// The size a caption gets on a panel over a view `viewWidth` wide: one line as wide as the text
// needs, narrower than the view, and wrapped onto two lines past 220 points.
QSizeF captionSize(const QString& text, const QFont& font, double viewWidth) {
    QSizeF size = uikit::StringDrawing::sizeWithFont(text, font);
    // Example: on a view 320 wide, a text 300 wide exceeds 280 and is cut to 240. That still
    // passes 220, so it becomes 220 wide and 40 taller, for a second line.
    if (size.width() > viewWidth - 2 * kMargin) {
        size.setWidth(viewWidth - 4 * kMargin);
    }
    if (size.width() > kMaxCaptionWidth) {
        size = QSizeF(kMaxCaptionWidth, size.height() + kWrappedLinesGrowth);
    }
    return size;
}

QFont scaledFont(QFont font, double scale) {
    // Fonts sized in pixels and in points scale through their own unit, and both stay at one or
    // more so a small scale never gives a zero size.
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    } else {
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
    }
    return font;
}

QRectF scaledAbout(const QRectF& rect, const QPointF& centre, double scale) {
    // Example: centre (100, 100), a rect at (80, 90) sized 40 by 20, scale 1.5: the result sits at
    // (70, 85), sized 60 by 30, and the centre stays put.
    return QRectF(centre + (rect.topLeft() - centre) * scale, rect.size() * scale);
}

uikit::Label* makeCaptionLabel(const QString& name, uikit::View* panel) {
    auto* label = new uikit::Label(QRectF(), panel);
    label->setObjectName(name);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(Qt::white);
    label->setTextAlignment(uikit::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    label->setHidden(true);
    return label;
}

}  // namespace

// The frame copies the host's bounds, so the panel covers the whole host and centres itself within
// it. A null host only warns and leaves an empty frame.
ProgressHUD::ProgressHUD(uikit::View* view)
    : uikit::View(view != nullptr ? view->bounds() : QRectF()),
      label_(makeCaptionLabel("label", this)),
      detailsLabel_(makeCaptionLabel("detailsLabel", this)),
      labelFont_(uikit::Font::boldSystemFont(14)),
      detailsLabelFont_(uikit::Font::boldSystemFont(12)) {
    if (view == nullptr) {
        qWarning("ProgressHUD: made without a view to cover; its frame is empty");
    }
    setBackgroundColor(Qt::transparent);
    setAutoresizingMask(
        uikit::AutoresizingFlexibleLeftMargin | uikit::AutoresizingFlexibleRightMargin |
        uikit::AutoresizingFlexibleTopMargin | uikit::AutoresizingFlexibleBottomMargin);
    setAlpha(0);
    setHidden(true);
    updateIndicators();
}

ProgressHUD::~ProgressHUD() = default;

void ProgressHUD::setDelegate(ProgressHUDDelegate* delegate) {
    delegate_ = delegate;
}

// Returns false when there is no application object or the call already runs on its thread, so the
// caller carries on directly. Otherwise the call is posted to the main queue to run again there.
// The QPointer makes that rerun skip a panel deleted in the meantime, and true tells the caller to
// stop.
bool ProgressHUD::handedToMainThread(std::function<void(ProgressHUD&)> update) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        return false;
    }
    QPointer<ProgressHUD> guarded(this);
    foundation::MainQueue::post([guarded, update = std::move(update)] {
        if (guarded != nullptr) {
            update(*guarded);
        }
    });
    return true;
}

void ProgressHUD::setMode(int mode) {
    if (handedToMainThread([mode](ProgressHUD& hud) { hud.setMode(mode); })) {
        return;
    }
    // Setting the current mode again returns early, except for Indeterminate, which always
    // rebuilds its indicator.
    if (mode == mode_ && mode != Indeterminate) {
        return;
    }
    mode_ = mode;
    updateIndicators();
}

void ProgressHUD::setLabelText(const QString& text) {
    if (handedToMainThread([text](ProgressHUD& hud) { hud.setLabelText(text); })) {
        return;
    }
    labelText_ = text;
    layoutPanel();
}

void ProgressHUD::setDetailsLabelText(const QString& text) {
    if (handedToMainThread([text](ProgressHUD& hud) { hud.setDetailsLabelText(text); })) {
        return;
    }
    detailsLabelText_ = text;
    layoutPanel();
}

void ProgressHUD::setProgress(float progress) {
    if (handedToMainThread([progress](ProgressHUD& hud) { hud.setProgress(progress); })) {
        return;
    }
    progress_ = progress;
    // Only a round progress view shows the value. progress_ is kept so that a later switch to
    // Determinate starts from it.
    if (auto* round = qobject_cast<MBRoundProgressView*>(indicator_.data())) {
        round->setProgress(progress);
    }
}

void ProgressHUD::setCustomView(uikit::View* view) {
    if (view == customView_) {
        return;
    }
    // indicator_ is cleared when it was the old custom view, so updateIndicators finds no
    // indicator before building the next one.
    if (customView_ != nullptr) {
        if (indicator_ == customView_) {
            indicator_ = nullptr;
        }
        delete customView_;
    }
    customView_ = view;
    if (view != nullptr) {
        // The new view's current frame size becomes its indicator size. It stays hidden until
        // CustomView mode uses it, and only then is the layout rebuilt.
        customViewSize_ = view->frame().size();
        addSubview(view);
        view->setHidden(true);
    }
    if (mode_ == CustomView) {
        updateIndicators();
    }
}

void ProgressHUD::setLabelFont(const QFont& font) {
    labelFont_ = font;
    layoutPanel();
}

void ProgressHUD::setDetailsLabelFont(const QFont& font) {
    detailsLabelFont_ = font;
    layoutPanel();
}

void ProgressHUD::setOpacity(float opacity) {
    opacity_ = opacity;
    // Opacity only affects drawRect's fill, so a redraw is enough and no relayout is needed.
    setNeedsDisplay();
}

void ProgressHUD::setXOffset(float offset) {
    xOffset_ = offset;
    layoutPanel();
}

void ProgressHUD::setYOffset(float offset) {
    yOffset_ = offset;
    layoutPanel();
}

void ProgressHUD::updateIndicators() {
    // The custom view is only hidden, so it survives a switch to another mode. A spinner or round
    // view is deleted and rebuilt each time.
    if (indicator_ != nullptr && indicator_ == customView_) {
        indicator_->setHidden(true);  // the custom view stays for a later mode 2
    } else {
        delete indicator_;
    }
    if (mode_ == Determinate) {
        auto* round = new MBRoundProgressView();
        round->setProgress(progress_);
        indicator_ = round;
        indicatorSize_ = round->frame().size();
    } else if (mode_ == CustomView && customView_ != nullptr) {
        indicator_ = customView_;
        indicatorSize_ = customViewSize_;
    } else {
        auto* spinner =
            new uikit::ActivityIndicatorView(uikit::ActivityIndicatorViewStyle::WhiteLarge);
        spinner->startAnimating();
        indicator_ = spinner;
        indicatorSize_ = spinner->frame().size();
    }
    addSubview(indicator_);
    indicator_->setHidden(false);
    layoutPanel();
}

void ProgressHUD::layoutSubviews() {
    layoutPanel();
}

void ProgressHUD::layoutPanel() {
    QSizeF view = bounds().size();
    // Example: host 320 by 480, a 37-point indicator, no captions, no offset: the panel is 77 by
    // 77 at (121, 201) and the indicator sits at (141, 221). A caption 17 high makes the panel 98
    // high at y 191, lifts the indicator by 10 to y 211 and places the caption at y 252.
    double width = indicatorSize_.width() + 2 * kMargin;
    double height = indicatorSize_.height() + 2 * kMargin;
    auto centredLeft = [&](double itemWidth) {
        return std::floor((view.width() - itemWidth) / 2 + xOffset_);
    };
    QRectF indicatorRect(centredLeft(indicatorSize_.width()),
                         std::floor((view.height() - indicatorSize_.height()) / 2 + yOffset_),
                         indicatorSize_.width(), indicatorSize_.height());

    QRectF captionRect;
    bool hasCaption = !labelText_.isEmpty();
    if (hasCaption) {
        QSizeF size = captionSize(labelText_, labelFont_, view.width());
        width = std::max(width, size.width() + 2 * kMargin);
        height += size.height() + kCaptionGap;
        indicatorRect.translate(0, -std::floor(size.height() / 2 + 2));
        captionRect =
            QRectF(QPointF(centredLeft(size.width()), indicatorRect.bottom() + kCaptionGap), size);
    }
    QRectF detailRect;
    bool hasDetail = !detailsLabelText_.isEmpty();
    if (hasDetail) {
        QSizeF size = captionSize(detailsLabelText_, detailsLabelFont_, view.width());
        if (width < size.width()) {
            width = size.width() + 2 * kMargin;
        }
        height += size.height() + kCaptionGap;
        double up = std::floor(size.height() / 2 + 2);
        indicatorRect.translate(0, -up);
        captionRect.translate(0, -up);
        // The details line sits under the caption when there is one, otherwise under the
        // indicator.
        double above = hasCaption ? captionRect.bottom() : indicatorRect.bottom();
        detailRect = QRectF(QPointF(centredLeft(size.width()), above + kCaptionGap), size);
    }
    panelWidth_ = static_cast<float>(width);
    panelHeight_ = static_cast<float>(height);
    QRectF panel(centredLeft(width), std::floor((view.height() - height) / 2 + yOffset_), width,
                 height);

    // While zooming everything scales about the panel's centre.
    QPointF centre = panel.center();
    // Frames and fonts are scaled last, about the panel's centre, so a zoom grows or shrinks
    // everything in place without moving it.
    panelRect_ = scaledAbout(panel, centre, scale_);
    if (indicator_ != nullptr) {
        indicator_->setFrame(scaledAbout(indicatorRect, centre, scale_));
    }
    label_->setHidden(!hasCaption);
    label_->setText(labelText_);
    label_->setFont(scaledFont(labelFont_, scale_));
    label_->setFrame(scaledAbout(captionRect, centre, scale_));
    detailsLabel_->setHidden(!hasDetail);
    detailsLabel_->setText(detailsLabelText_);
    detailsLabel_->setFont(scaledFont(detailsLabelFont_, scale_));
    detailsLabel_->setFrame(scaledAbout(detailRect, centre, scale_));
    setNeedsDisplay();
}

void ProgressHUD::drawRect(QPainter& painter, const QRectF&) {
    QColor fill(Qt::black);
    // Only the rounded panel is drawn here, in black at opacity_ clamped to 0 to 1, with its
    // corner radius scaled like everything else.
    fill.setAlphaF(std::clamp(opacity_, 0.0f, 1.0f));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(panelRect_, kCornerRadius * scale_, kCornerRadius * scale_);
    painter.restore();
}

void ProgressHUD::zoomTo(double from, double to, double seconds) {
    // A running zoom is stopped first, so the new one starts from `from` and does not compete with
    // the old one.
    if (zoom_ != nullptr) {
        zoom_->stop();
    }
    if (uikit::Animation::isInstant() || seconds <= 0) {
        scale_ = to;
        layoutPanel();
        return;
    }
    // One animation is built on first use and reused. Each value it emits becomes scale_ and lays
    // the panel out again. Example: an animated show zooms from 1.5 to 1 over 300 ms.
    if (zoom_ == nullptr) {
        zoom_ = new QVariantAnimation(this);
        connect(zoom_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            scale_ = value.toDouble();
            layoutPanel();
        });
    }
    zoom_->setDuration(static_cast<int>(seconds * 1000));
    zoom_->setStartValue(from);
    zoom_->setEndValue(to);
    zoom_->start();
}

void ProgressHUD::show(bool animated) {
    useAnimation_ = animated;
    cancelPendingHides();
    // With a grace time, the panel appears only if taskInProgress_ is still set when the timer
    // fires. It then uses the animation choice of the latest show or hide call.
    if (graceTime_ > 0) {
        graceTimer_ = std::make_unique<foundation::Timer>(graceTime_, false, [this] {
            if (taskInProgress_) {
                showUsingAnimation(useAnimation_);
            }
        });
        return;
    }
    showUsingAnimation(animated);
}

void ProgressHUD::showUsingAnimation(bool animated) {
    setAlpha(0);
    setHidden(false);
    // hide measures the minimum show time against this start time.
    showStarted_ = foundation::Clock::now();
    if (animated) {
        if (zooms()) {
            zoomTo(kZoomedIn, 1, kAnimationSeconds);
        }
        uikit::Animation::animate(kAnimationSeconds, [this] { setAlpha(1); });
    } else {
        zoomTo(1, 1, 0);
        setAlpha(1);
    }
}

void ProgressHUD::cancelPendingHides() {
    // Bumping showCount_ means the completion of any earlier fade-out sees a different count and
    // skips finishHiding. Clearing hiding_ lets the next hide run.
    ++showCount_;
    hiding_ = false;
    if (minShowTimer_ != nullptr) {
        minShowTimer_->invalidate();
    }
    if (disappearTimer_ != nullptr) {
        disappearTimer_->invalidate();
    }
}

void ProgressHUD::hide(bool animated) {
    useAnimation_ = animated;
    // Invalidating the grace timer means a delayed show never appears.
    if (graceTimer_ != nullptr) {
        graceTimer_->invalidate();
    }
    if (disappearTimer_ != nullptr) {
        disappearTimer_->invalidate();
    }
    // While a hide is already under way, repeat calls are no-ops, though their animation choice is
    // still stored for the pending min-show timer to read.
    if (hiding_) {
        return;
    }
    hiding_ = true;
    // Example: a minimum of 1 s and 0.4 s shown put the hide off by 0.6 s. Without a recorded
    // start, the panel hides at once.
    if (minShowTime_ > 0 && showStarted_.isValid()) {
        double shownSeconds = showStarted_.msecsTo(foundation::Clock::now()) / 1000.0;
        if (shownSeconds < minShowTime_) {
            minShowTimer_ = std::make_unique<foundation::Timer>(
                minShowTime_ - shownSeconds, false, [this] { hideUsingAnimation(useAnimation_); });
            return;
        }
    }
    hideUsingAnimation(animated);
}

void ProgressHUD::hideUsingAnimation(bool animated) {
    hiding_ = true;
    if (!animated) {
        finishHiding();
        return;
    }
    if (zooms()) {
        zoomTo(1, kZoomedOut, kAnimationSeconds);
    }
    QPointer<ProgressHUD> guarded(this);
    // The completion finishes hiding only if the panel still exists and no show has come since.
    // The fade ends at kFadedOut, and finishHiding then sets alpha to 0.
    unsigned shows = showCount_;
    uikit::Animation::animate(
        kAnimationSeconds, [this] { setAlpha(kFadedOut); },
        [guarded, shows](bool) {
            if (guarded != nullptr && guarded->showCount_ == shows) {
                guarded->finishHiding();
            }
        });
}

void ProgressHUD::finishHiding() {
    hiding_ = false;
    showStarted_ = QDateTime();
    setAlpha(0);
    setHidden(true);
    zoomTo(1, 1, 0);
    // The guard is taken before the delegate runs, so the removal is skipped if hudWasHidden ends
    // up deleting the panel.
    QPointer<ProgressHUD> guarded(this);
    if (delegate_ != nullptr) {
        delegate_->hudWasHidden();
    }
    if (guarded != nullptr && removeFromSuperViewOnHide_) {
        removeFromSuperview();
        deleteLater();
    }
}

// Detaches the delegate so no hudWasHidden follows, then unlinks the panel, schedules its deletion
// and nulls the caller's pointer. A null pointer is left alone.
void ProgressHUD::discard(QPointer<ProgressHUD>& hud) {
    if (!hud)
        return;
    hud->setDelegate(nullptr);
    hud->removeFromSuperview();
    hud->deleteLater();
    hud = nullptr;
}

void ProgressHUD::disappearedAfterTime(double seconds, bool animated) {
    // A new call replaces any earlier disappear timer. Both show (through cancelPendingHides) and
    // hide invalidate it.
    disappearTimer_ =
        std::make_unique<foundation::Timer>(seconds, false, [this, animated] { hide(animated); });
}

ProgressHUD* ProgressHUD::showHUDAddedTo(uikit::View* view, bool animated) {
    if (view == nullptr) {
        qWarning("ProgressHUD: no view to show a panel over");
        return nullptr;
    }
    auto* hud = new ProgressHUD(view);
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

bool ProgressHUD::hideHUDForView(uikit::View* view, bool animated) {
    if (view == nullptr) {
        return false;
    }
    QList<uikit::View*> subviews = view->subviews();
    // Searching from the last subview finds the most recently added panel. Only that one is
    // hidden, and it is set to remove itself once hidden. Returns false when the view holds no
    // panel.
    for (auto it = subviews.crbegin(); it != subviews.crend(); ++it) {
        if (auto* hud = qobject_cast<ProgressHUD*>(*it)) {
            hud->setRemoveFromSuperViewOnHide(true);
            hud->hide(animated);
            return true;
        }
    }
    return false;
}
