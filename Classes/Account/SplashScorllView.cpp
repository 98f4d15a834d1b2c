/*
 * Lays out the views built from each PageInfo side by side in a paging scroll view with no bounce
 * and no indicators. The last page carries the finishing button, which forwards to the delegate if
 * one is set. contentOffsetDidChange pulls every offset back inside the horizontal page range and
 * pins it to the top.
 */
#include "Classes/Account/SplashScorllView.h"

#include "Classes/Account/SplashScorllViewDelegate.h"
#include "platform/uikit/Button.h"

SplashScorllView::SplashScorllView(const QRectF& frame, const std::vector<PageInfo>& pageInfos,
                                   uikit::View* superview)
    : uikit::ScrollView(frame, superview) {
    setPagingEnabled(true);
    setBounces(false);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    // With no pages, no finishing button is made and the content is 0 wide.
    pages_ = int(pageInfos.size());
    for (int i = 0; i < pages_; ++i) {
        uikit::View* page = pageInfos[size_t(i)].creatViewWithParserPageElements();
        page->setObjectName(QStringLiteral("guidePage%1").arg(i));
        // Only the last page gets the button; when there is one page, that page is the first.
        if (i == pages_ - 1) {
            finishButton_ = new uikit::Button(FinishButtonFrame, page);
            finishButton_->setObjectName(QStringLiteral("guideFinishButton"));
            finishButton_->addTarget(this, uikit::ControlEventTouchUpInside,
                                     [this](uikit::Control*) { splashFinish(); });
        }
        contentView()->addSubview(page);
    }
    // Example: 3 pages in a 320-wide frame give 960 points of content width.
    setContentSize(QSizeF(frame.width() * pages_, frame.height()));
}

void SplashScorllView::splashFinish() {
    if (finishDelegate_ != nullptr)
        finishDelegate_->splashViewFinisd();
}

void SplashScorllView::contentOffsetDidChange() {
    // Horizontal paging only: whatever moved the content, it stays within its pages and at the top.
    if (guarding_)
        return;
    const QPointF offset = contentOffset();
    // Example: 960 points of content in a 320 frame allow x from 0 to 640; max keeps the limit at
    // 0 when the content is narrower than the frame.
    const double last = std::max(0.0, contentSize().width() - frame().width());
    // y is pinned to minus the top inset, which is the top of the content.
    const QPointF kept(std::clamp(offset.x(), 0.0, last), -contentInset().top());
    if (kept != offset) {
        // guarding_ stops this handler from clamping again if setContentOffset reports back here.
        guarding_ = true;
        setContentOffset(kept);
        guarding_ = false;
    }
}
