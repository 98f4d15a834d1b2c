/*
 * A paging photo browser. A horizontal paging scroll view, widened by PageGap on each side, holds
 * one KTPhotoView per index, but only the current page and its two neighbours exist at a time;
 * setCurrentIndex creates and destroys pages as scrolling moves the index. The toolbar and
 * navigation bar form the chrome, which a timer hides and single taps toggle after a short delay
 * that a double tap cancels. Download progress arrives as notifications routed to the current
 * page, and a finished album download is written back into its record. Size changes of the root
 * view run layoutForNewSize, which keeps each page's centre, its zoom, and how far the pager was
 * scrolled.
 */
#include "Classes/Profile/PhotoScrollViewController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Profile/KTPhotoView.h"
#include "Classes/Profile/PhotoDataSource.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageRecord.h"
#include "Classes/Store/StoreQueries.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TapGestureRecognizer.h"

using foundation::localized;

namespace {

// Seconds the toolbar takes to fade out when the chrome hides; showing it again is immediate.
constexpr double kChromeFadeSeconds = 0.4;
constexpr double kBarButtonWidth = 44;
// The sheet's destructive button, the one that deletes. Any other index only brings the chrome
// back.
constexpr int kDestructiveButton = 0;

// The browser's root view: it lays the pages out again when its size changes.
class BrowserRootView : public uikit::View {
  public:
    BrowserRootView(const QRectF& frame, PhotoScrollViewController* browser)
        : uikit::View(frame), browser_(browser) {}

  protected:
    void layoutSubviews() override {
        // Layout runs only when the size differs from the last one handled, since layoutForNewSize
        // resets every page's frame and the pager's offset.
        if (browser_ && size() != laidOutFor_) {
            laidOutFor_ = size();
            browser_->layoutForNewSize();
        }
    }

  private:
    QPointer<PhotoScrollViewController> browser_;
    QSize laidOutFor_;
};

// The trash button's sheet reports to the browser.
class DeleteSheetDelegate : public uikit::ActionSheetDelegate {
  public:
    explicit DeleteSheetDelegate(PhotoScrollViewController* browser) : browser_(browser) {}
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet*, int index) override {
        if (browser_ && index == kDestructiveButton)
            browser_->deleteCurrentPhoto();
        else if (browser_)
            browser_->showChrome();
    }

  private:
    QPointer<PhotoScrollViewController> browser_;
};

}  // namespace

// The start index is stored as an int and applied on each viewWillAppear.
PhotoScrollViewController::PhotoScrollViewController(IXmppClient& client,
                                                     std::shared_ptr<PhotoBrowserDataSource> source,
                                                     unsigned startIndex, QObject* parent)
    : uikit::ViewController(parent),
      client_(client),
      dataSource_(std::move(source)),
      startWithIndex_(int(startIndex)) {
    // The bottom bar is hidden while the browser is pushed.
    setHidesBottomBarWhenPushed(true);
}

PhotoScrollViewController::~PhotoScrollViewController() {
    // Observers registered with this as owner, the progress one included, are removed so their
    // callbacks cannot reach a destroyed controller.
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    cancelChromeDisplayTimer();
}

PhotoScrollViewController* PhotoScrollViewController::pushConversationPictures(
    uikit::NavigationController* navigation, IXmppClient& client, const StoreQueries& store,
    const coredata::ConstObjectPtr& tapped) {
    if (!navigation || !tapped)
        return nullptr;
    // Every picture row of the tapped message's chat is browsed, starting at the tapped one. If
    // the store's list lacks that row, the browser shows the tapped row alone at index 0.
    coredata::ConstObjectList list = store.pictureRowsOfChat(MessageRecord::of(*tapped).jid);
    auto shown = std::find(list.begin(), list.end(), tapped);
    if (shown == list.end()) {
        list = {tapped};
        shown = list.begin();
    }
    const auto start = unsigned(shown - list.begin());
    auto source = std::make_shared<PhotoDataSource>();
    source->dataStyle = PhotoDataSource::ChatPictures;
    source->photoData = std::move(list);
    auto* browser = new PhotoScrollViewController(client, source, start);
    navigation->pushViewController(browser, true);
    return browser;
}

PhotoScrollViewController* PhotoScrollViewController::pushAlbumPhotos(
    uikit::NavigationController* navigation, IXmppClient& client, const UserPhotoAlbum& album,
    int index) {
    std::vector<UserPhotoInfoPtr> photos;
    // Entries flagged as the add button are dropped before the index is used, so the index is
    // clamped against the filtered list. Example: 4 photos and index 7 open at 3. An album holding
    // only the add entry opens nothing.
    std::copy_if(album.begin(), album.end(), std::back_inserter(photos),
                 [](const UserPhotoInfoPtr& photo) { return !photo->isAddObjectBtn; });
    if (!navigation || photos.empty())
        return nullptr;
    auto source = std::make_shared<PhotoDataSource>();
    source->dataStyle = PhotoDataSource::AlbumPhotos;
    // The last index is taken before the move, since the moved-from vector's contents are
    // unspecified afterwards.
    const int last = int(photos.size()) - 1;
    source->photoData = std::move(photos);
    auto* browser =
        new PhotoScrollViewController(client, source, unsigned(std::clamp(index, 0, last)));
    navigation->pushViewController(browser, true);
    return browser;
}

KTPhotoView* PhotoScrollViewController::photoView(int index) const {
    // Null outside the list's range and for a slot holding no page.
    return index >= 0 && index < int(photoViews_.size()) ? photoViews_[size_t(index)].data()
                                                         : nullptr;
}

void PhotoScrollViewController::loadView() {
    // The root starts at 320x480; once it takes a different size its layoutSubviews runs
    // layoutForNewSize.
    auto* root = new BrowserRootView(QRectF(0, 0, 320, 480), this);
    root->setBackgroundColor(Qt::black);
    setView(root);
    const QRectF bounds = root->bounds();

    // The paging view reaches PageGap beyond each side, so each page step is the visible width
    // plus two gaps, and frameForPageAtIndex insets each page by the same gap.
    scrollView_ = new uikit::ScrollView(
        QRectF(bounds.x() - PageGap, bounds.y(), bounds.width() + 2 * PageGap, bounds.height()),
        root);
    scrollView_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                     uikit::AutoresizingFlexibleHeight);
    scrollView_->setDelegate(this);
    scrollView_->setBackgroundColor(dataSource_->imageBackgroundColor().value_or(Qt::black));
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setObjectName(QStringLiteral("photoPages"));

    // Taps and pinches on a page that is not zoomed reach the paging view; they go to the
    // page under them.
    auto pageAt = [this](uikit::GestureRecognizer* gesture) -> KTPhotoView* {
        // The current page is returned while the gesture is in Began, Changed or Ended; any other
        // state gives null, so the callers ignore it.
        KTPhotoView* page = photoView(currentIndex_);
        return gesture->state() == uikit::GestureRecognizerState::Ended ||
                       gesture->state() == uikit::GestureRecognizerState::Changed ||
                       gesture->state() == uikit::GestureRecognizerState::Began
                   ? page
                   : nullptr;
    };
    auto* singleTap = new uikit::TapGestureRecognizer;
    singleTap->addTarget(this, [this, pageAt](uikit::GestureRecognizer* tap) {
        if (pageAt(tap))
            pageTapped();
    });
    auto* doubleTap = new uikit::TapGestureRecognizer;
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addTarget(this, [this, pageAt](uikit::GestureRecognizer* tap) {
        if (KTPhotoView* page = pageAt(tap))
            pageDoubleTapped(*page, tap->locationInView(page));
    });
    auto* pinch = new uikit::PinchGestureRecognizer;
    // start holds the page's scale from Began, and each update multiplies it by the pinch's
    // cumulative scale, so the zoom follows the fingers without compounding. Example: start 1.5
    // and pinch scale 2 give 3.
    pinch->addTarget(this, [pageAt, start = 1.0](uikit::GestureRecognizer* gesture) mutable {
        KTPhotoView* page = pageAt(gesture);
        if (page == nullptr)
            return;
        if (gesture->state() == uikit::GestureRecognizerState::Began)
            start = page->zoomScale();
        page->setZoomScale(start * static_cast<uikit::PinchGestureRecognizer*>(gesture)->scale(),
                           gesture->locationInView(page));
    });
    scrollView_->addGestureRecognizer(singleTap);
    scrollView_->addGestureRecognizer(doubleTap);
    scrollView_->addGestureRecognizer(pinch);

    // The toolbar is built after the pager so that it lies over the pages.
    buildToolbar();

    const int style = dataSource_->browserStyle();
    // Only the two known styles get the right button; it starts on the save title, and pages
    // switch it to cancel while they wait.
    if (style == PhotoDataSource::ChatPictures || style == PhotoDataSource::AlbumPhotos) {
        rightButton_ = new uikit::BarButtonItem(
            localized("SavePhontoLibray"), uikit::BarButtonItem::Style::Bordered,
            [this] { rightBarButtonEvent(); }, navigationItem());
        navigationItem()->setRightBarButtonItem(rightButton_);
    }
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Album browsers listen for the avatar upload notification and chat browsers for the file
    // progress one. Removing this controller's observers first keeps a second load of the view
    // from registering twice.
    const char* progress = style == PhotoDataSource::AlbumPhotos    ? UploadUserAvatatrNotification
                           : style == PhotoDataSource::ChatPictures ? HanldeFileProgressNotification
                                                                    : nullptr;
    if (progress != nullptr) {
        center.removeObserversOf(this);
        center.addObserver(
            progress, nullptr,
            [this](const foundation::Notification& notice) { updateDownloadProgress(notice); },
            this);
    }
}

void PhotoScrollViewController::buildToolbar() {
    const QRectF bounds = view()->bounds();
    toolbar_ = new uikit::View(
        QRectF(0, bounds.height() - ToolbarHeight, bounds.width(), ToolbarHeight), view());
    toolbar_->setBackgroundColor(QColor(0, 0, 0, 150));
    toolbar_->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                  uikit::AutoresizingFlexibleTopMargin);
    toolbar_->setObjectName(QStringLiteral("photoToolbar"));

    // Each toolbar button is a child of the toolbar, named so it can be found, and runs its action
    // when pressed.
    auto makeButton = [this](const QString& title, const char* image, const char* name,
                             std::function<void()> action) {
        auto* button = new uikit::PanelButton(title, uikit::PanelButton::Look::BarPlain, toolbar_);
        if (image != nullptr)
            button->setImage(uikit::Image::named(QString::fromLatin1(image)).qImage());
        button->setObjectName(QString::fromLatin1(name));
        button->setAction(std::move(action));
        return button;
    };
    previousButton_ =
        makeButton({}, "photo_arrow_previous.png", "previousPhoto", [this] { previousPhoto(); });
    nextButton_ = makeButton({}, "photo_arrow_next.png", "nextPhoto", [this] { nextPhoto(); });
    // The trash and export buttons exist only when the model reports that it can delete or export.
    if (dataSource_->canDeleteImages())
        trashButton_ =
            makeButton(localized("Delete Photo"), nullptr, "trashPhoto", [this] { trashPhoto(); });
    if (dataSource_->canExportImages())
        exportButton_ =
            makeButton(QStringLiteral("↗"), nullptr, "exportPhoto", [this] { exportPhoto(); });

    // export, space, previous, space, next, space, trash: the spaces share what is left.
    const double width = bounds.width();
    const double top = (ToolbarHeight - 30) / 2;
    if (exportButton_)
        exportButton_->setFrame(QRectF(6, top, kBarButtonWidth, 30));
    // Previous and next sit centred on the thirds of the width. Example: at width 320, previous
    // starts at x 84.7 and next at 191.3, each 44 wide; their flexible margins keep them near the
    // thirds when the width changes.
    previousButton_->setFrame(QRectF(width / 3 - kBarButtonWidth / 2, top, kBarButtonWidth, 30));
    nextButton_->setFrame(QRectF(2 * width / 3 - kBarButtonWidth / 2, top, kBarButtonWidth, 30));
    if (trashButton_) {
        // The trash button is as wide as its title needs and is pinned 6 from the right edge by
        // its flexible left margin.
        const double trashWidth = trashButton_->fittingWidth();
        trashButton_->setFrame(QRectF(width - 6 - trashWidth, top, trashWidth, 30));
        trashButton_->setAutoresizingMask(uikit::AutoresizingFlexibleLeftMargin);
    }
    previousButton_->setAutoresizingMask(uikit::AutoresizingFlexibleLeftMargin |
                                         uikit::AutoresizingFlexibleRightMargin);
    nextButton_->setAutoresizingMask(uikit::AutoresizingFlexibleLeftMargin |
                                     uikit::AutoresizingFlexibleRightMargin);
}

void PhotoScrollViewController::viewDidLoad() {
    // A negative count from the model becomes 0. The slot list gets one empty entry per photo,
    // filled lazily by loadPhoto.
    photoCount_ = std::max(0, dataSource_->numberOfPhotos());
    updateContentSize();
    photoViews_.assign(size_t(photoCount_), nullptr);
}

void PhotoScrollViewController::viewWillAppear(bool) {
    auto* navigation = navigationController();
    // The bar's own translucency is read only on the first appearance, since any later one would
    // read the translucent value set below; viewWillDisappear puts the saved value back.
    if (!viewDidAppearOnce_) {
        viewDidAppearOnce_ = true;
        if (navigation)
            navigationBarWasTranslucent_ = navigation->navigationBar()->isTranslucent();
    }
    if (navigation)
        navigation->navigationBar()->setTranslucent(true);
    updateContentSize();
    // Each appearance returns to startWithIndex_, which this file sets only in the constructor.
    setCurrentIndex(startWithIndex_);
    scrollToIndex(startWithIndex_);
    setTitleWithCurrentPhotoIndex();
    updateNavigationButtons();
    startChromeDisplayTimer();
}

void PhotoScrollViewController::viewWillDisappear(bool) {
    // The hide timer stops and the bar is shown again so the next screen does not inherit a hidden
    // or translucent bar.
    cancelChromeDisplayTimer();
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        navigation->navigationBar()->setTranslucent(navigationBarWasTranslucent_);
    }
}

QRectF PhotoScrollViewController::frameForPageAtIndex(int index) const {
    const QRectF bounds = scrollView_->bounds();
    // Pages are one scroll width apart and inset by PageGap on both sides. Example: with bounds
    // 340 wide, page 2 starts at 680 + PageGap and is 340 − 2·PageGap wide.
    return QRectF(bounds.width() * index + PageGap, 0, bounds.width() - 2 * PageGap,
                  bounds.height());
}

void PhotoScrollViewController::updateContentSize() {
    // Half the height: the pages only ever scroll sideways.
    const QSizeF size = scrollView_->bounds().size();
    // At least one page width is kept, so an empty browser still has a content size.
    scrollView_->setContentSize(QSizeF(size.width() * std::max(photoCount_, 1), size.height() / 2));
}

void PhotoScrollViewController::scrollToIndex(int index) {
    const QSizeF size = scrollView_->bounds().size();
    // A negative index scrolls to the first page; a larger one is not clamped here, and
    // scrollViewDidScroll clamps the resulting index.
    scrollView_->setContentOffset(QPointF(size.width() * std::max(index, 0), 0), false);
}

void PhotoScrollViewController::setCurrentIndex(int index) {
    currentIndex_ = index;
    // The current page loads first, then the next, then the previous; indices outside the list are
    // skipped by loadPhoto.
    for (int page : {index, index + 1, index - 1})
        loadPhoto(page);
    // Every other page goes, also after a jump of several pages, so only three ever hold
    // pictures.
    for (int page = 0; page < photoCount_; ++page)
        if (page < index - 1 || page > index + 1)
            unloadPhoto(page);
    // The right button serves the shown picture, whichever neighbour was filled last.
    if (KTPhotoView* page = photoView(index); page && rightButton_)
        setRightButtonTitle(localized(page->isWaitingForPicture() ? "Cancel" : "SavePhontoLibray"));
    setTitleWithCurrentPhotoIndex();
    updateNavigationButtons();
}

void PhotoScrollViewController::loadPhoto(int index) {
    if (index < 0 || index >= photoCount_)
        return;
    // A page that already exists only has its zoom reset, so coming back to a neighbour shows it
    // fitted.
    if (KTPhotoView* page = photoView(index)) {
        page->turnOffZoom();
        return;
    }
    auto* page = new KTPhotoView(frameForPageAtIndex(index), this, index);
    page->setObjectName(QStringLiteral("photoPage%1").arg(index));
    // The model may fill the page itself; when it declines, its plain image for the index is shown
    // instead.
    if (!dataSource_->imageAtIndex(index, *page))
        page->setImage(dataSource_->imageAtIndex(index));
    scrollView_->contentView()->addSubview(page);
    page->show();
    photoViews_[size_t(index)] = page;
}

void PhotoScrollViewController::unloadPhoto(int index) {
    // The slot is cleared before the page is removed. deleteLater defers destruction to the event
    // loop, so a page whose own callback is on the stack stays valid until that call returns.
    if (KTPhotoView* page = photoView(index)) {
        photoViews_[size_t(index)] = nullptr;
        page->removeFromSuperview();
        page->deleteLater();
    }
}

void PhotoScrollViewController::setTitleWithCurrentPhotoIndex() {
    // The localized format's placeholders are replaced literally. Example: index 0 of 5 photos
    // gives "1 of 5" in English.
    QString title = localized("%1$i of %2$i");
    title.replace(QLatin1String("%1$i"), QString::number(currentIndex_ + 1));
    title.replace(QLatin1String("%2$i"), QString::number(photoCount_));
    setTitle(title);
}

void PhotoScrollViewController::updateNavigationButtons() {
    // Previous is off on the first photo and next on the last; with no photos both are off.
    previousButton_->setEnabled(currentIndex_ > 0);
    nextButton_->setEnabled(currentIndex_ < photoCount_ - 1);
}

void PhotoScrollViewController::setRightButtonTitle(const QString& text) {
    if (rightButton_)
        rightButton_->setTitle(text);
}

void PhotoScrollViewController::nextPhoto() {
    // Only the offset changes here; scrollViewDidScroll then notices the new page and runs
    // setCurrentIndex. The hide timer restarts so the chrome stays up a while after the press.
    scrollToIndex(currentIndex_ + 1);
    startChromeDisplayTimer();
}

void PhotoScrollViewController::previousPhoto() {
    scrollToIndex(currentIndex_ - 1);
    startChromeDisplayTimer();
}

void PhotoScrollViewController::scrollViewDidScroll(uikit::ScrollView& scrollView) {
    const double width = scrollView.bounds().width();
    if (width <= 0 || photoCount_ == 0)
        return;
    // The index is the whole number of page widths scrolled, clamped to the list. Example: offset
    // 700 in a 340-wide view gives floor(2.06) = 2, so the index changes as soon as the left edge
    // passes a page boundary.
    const int index =
        std::clamp(int(std::floor(scrollView.contentOffset().x() / width)), 0, photoCount_ - 1);
    if (index != currentIndex_)
        setCurrentIndex(index);
}

void PhotoScrollViewController::scrollViewWillBeginDragging(uikit::ScrollView&) {
    // Dragging between pages hides the chrome at once.
    hideChrome();
}

void PhotoScrollViewController::rightBarButtonEvent() {
    KTPhotoView* page = photoView(currentIndex_);
    if (!rightButton_ || !page)
        return;
    // The button's title decides its meaning. Cancel aborts the current page's download and leaves
    // the browser; any other title saves the shown file.
    if (rightButton_->title() == localized("Cancel")) {
        page->abortRecvFile();
        if (auto* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    // The button is disabled for the duration of the save, so a second press during it has no
    // effect.
    rightButton_->setEnabled(false);
    const bool saved = page->saveImageToPhoto();
    auto* alert =
        new uikit::AlertView({}, saved ? QStringLiteral("保存成功") : QStringLiteral("保存失败"),
                             nullptr, QStringLiteral("确定"));
    alert->show(view());
    rightButton_->setEnabled(true);
}

void PhotoScrollViewController::trashPhoto() {
    auto* sheet =
        new uikit::ActionSheet({}, nullptr, localized("Cancel"), localized("Delete Photo"));
    auto delegate = std::make_shared<DeleteSheetDelegate>(this);
    sheet->setDelegate(delegate.get());
    // The sheet deletes itself once closed; the delegate lives as long as it.
    QObject::connect(sheet, &QObject::destroyed, [delegate] {});
    sheet->showInView(view());
}

void PhotoScrollViewController::deleteCurrentPhoto() {
    // The deleted page is unloaded before the model forgets it, and the pages after it are
    // unloaded because their indices shift down by one. The slot list is then rebuilt for the new
    // count.
    const int index = currentIndex_;
    unloadPhoto(index);
    dataSource_->deleteImageAtIndex(index);
    // The pages after the deleted one move down a place: make them again.
    for (int page = index + 1; page < photoCount_; ++page)
        unloadPhoto(page);
    --photoCount_;
    photoViews_.assign(size_t(std::max(photoCount_, 0)), nullptr);
    // Deleting the last remaining photo shows the chrome and leaves the browser.
    if (photoCount_ <= 0) {
        showChrome();
        if (auto* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    // The same index now holds the photo that followed; deleting the last of five (index 4) shows
    // index 3 instead.
    const int next = std::min(index, photoCount_ - 1);
    updateContentSize();
    setCurrentIndex(next);
    scrollToIndex(next);
    startChromeDisplayTimer();
}

void PhotoScrollViewController::exportPhoto() {
    // The export itself is up to the model; the hide timer restarts so the chrome stays up a while
    // longer.
    dataSource_->exportImageAtIndex(currentIndex_);
    startChromeDisplayTimer();
}

void PhotoScrollViewController::toggleChrome(bool hide) {
    chromeHidden_ = hide;
    // The navigation bar animates only when hiding; showing it is immediate.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(hide, hide);
    if (hide) {
        uikit::Animation::animate(kChromeFadeSeconds, [this] { toolbar_->setAlpha(0); });
    } else {
        // Showing restores full opacity and restarts the hide timer, so the chrome disappears
        // again after ChromeHideDelay.
        toolbar_->setAlpha(1);
        startChromeDisplayTimer();
    }
}

void PhotoScrollViewController::hideChrome() {
    // The pending hide timer is cancelled first so it cannot fire again after the chrome is
    // already hidden.
    cancelChromeDisplayTimer();
    toggleChrome(true);
}

void PhotoScrollViewController::showChrome() {
    toggleChrome(false);
}

void PhotoScrollViewController::toggleChromeDisplay() {
    // Flips the chrome using the state recorded by the last toggle.
    toggleChrome(!chromeHidden_);
}

void PhotoScrollViewController::startChromeDisplayTimer() {
    // Each start invalidates the previous timer before replacing it, so only one hide is ever
    // pending.
    cancelChromeDisplayTimer();
    chromeHideTimer_ =
        std::make_unique<foundation::Timer>(ChromeHideDelay, false, [this] { hideChrome(); });
}

void PhotoScrollViewController::cancelChromeDisplayTimer() {
    if (chromeHideTimer_)
        chromeHideTimer_->invalidate();
}

void PhotoScrollViewController::pageTapped() {
    // The toggle runs only after SingleTapDelay; a double tap within that time invalidates it, so
    // the chrome does not flicker when the user zooms.
    pendingToggle_ = std::make_unique<foundation::Timer>(SingleTapDelay, false,
                                                         [this] { toggleChromeDisplay(); });
}

void PhotoScrollViewController::pageDoubleTapped(KTPhotoView& page, const QPointF& point) {
    if (pendingToggle_)
        pendingToggle_->invalidate();
    page.zoomAtPoint(point);
}

// The old page step is read from the current page's frame plus both gaps. The offset is split into
// a whole page number and a fraction, and after the resize the same page and fraction are applied
// to the new width. Example: step 340 and offset 720 give page 2 and fraction 40/340; at width 500
// the new offset is 1000 + 58.8. A negative offset keeps only its fraction.
void PhotoScrollViewController::layoutForNewSize() {
    if (!scrollView_)
        return;
    const double oldWidth = photoViews_.empty() || !photoView(currentIndex_)
                                ? 0
                                : photoView(currentIndex_)->frame().width() + 2 * PageGap;
    const double offset = scrollView_->contentOffset().x();
    int first = 0;
    double fraction = 0;
    if (oldWidth > 0) {
        if (offset < 0) {
            fraction = offset / oldWidth;
        } else {
            first = int(std::floor(offset / oldWidth));
            fraction = (offset - oldWidth * first) / oldWidth;
        }
    }
    updateContentSize();
    for (int index = 0; index < photoCount_; ++index) {
        KTPhotoView* page = photoView(index);
        if (!page)
            continue;
        // The centre and scale are captured before setFrame, because the frame change alters the
        // page's bounds and offset.
        const QPointF centre = page->pointToCenterAfterRotation();
        const double scale = page->scaleToRestoreAfterRotation();
        page->setFrame(frameForPageAtIndex(index));
        page->layoutIfNeeded();
        // The new scale range is set before the restore, so the clamp uses the limits for the new
        // size.
        page->setMaxMinZoomScalesForCurrentBounds();
        page->restoreCenterPoint(centre, scale);
    }
    const double width = scrollView_->bounds().width();
    scrollView_->setContentOffset(QPointF(width * first + width * fraction, 0), false);
    // The toolbar is pinned to the bottom of the root view at the new size.
    toolbar_->setFrame(QRectF(0, view()->bounds().height() - ToolbarHeight,
                              view()->bounds().width(), ToolbarHeight));
    // A layout while the chrome shows restarts the hide timer; a hidden chrome stays hidden.
    if (!chromeHidden_)
        startChromeDisplayTimer();
}

void PhotoScrollViewController::updateDownloadProgress(const foundation::Notification& notice) {
    // Styles other than chat go to the album handler; observers are only registered for the two
    // known styles.
    if (dataSource_->browserStyle() == PhotoDataSource::ChatPictures)
        chatPictureProgress(notice.userInfo);
    else
        albumPhotoEvent(notice.userInfo);
}

void PhotoScrollViewController::chatPictureProgress(const QVariantMap& info) {
    const auto message = dataSource_->messageAtIndex(currentIndex_);
    KTPhotoView* page = photoView(currentIndex_);
    // Only progress-type notices for the current page's message count, matched by file hash;
    // notices for other pages are dropped.
    if (!info.value(NoteKey::ProgressType).toBool() || !message || !page ||
        info.value(NoteKey::FileHash).toString() != MessageRecord::of(*message).fileHash)
        return;
    const qint64 received = info.value(NoteKey::SendSize).toLongLong();
    const qint64 total = info.value(NoteKey::FileSize).toLongLong();
    // A positive total that has been reached counts as completion: the overlay goes and the button
    // returns to saving. A total of 0 only updates the progress.
    if (total > 0 && received >= total) {
        page->removeLoadView();
        setRightButtonTitle(localized("SavePhontoLibray"));
    } else {
        page->updataLoadProgress(received, total);
    }
}

void PhotoScrollViewController::albumPhotoEvent(const QVariantMap& info) {
    const auto current = dataSource_->photoInfoAtIndex(currentIndex_);
    // Three results are handled: progress for the current photo, a finished download, and a failed
    // transfer. Any other result is ignored.
    switch (info.value(NoteKey::UploadResult).toInt()) {
        case PhotoDownloadProgress: {
            KTPhotoView* page = photoView(currentIndex_);
            if (!current || !page || current->photoHash != info.value(NoteKey::FileHash).toString())
                return;
            const qint64 received = info.value(NoteKey::RecvSize).toLongLong();
            const qint64 total = info.value(NoteKey::FileSize).toLongLong();
            if (total > 0 && received >= total)
                page->removeLoadView();
            else
                page->updataLoadProgress(received, total);
            return;
        }
        case PhotoDownloaded: {
            // A thumbnail fetched for a grid carries the same hash: only the full picture
            // takes the record's full-size place.
            if (info.contains(NoteKey::isHDImage) && !info.value(NoteKey::isHDImage).toBool())
                return;
            const QString hash = info.value(NoteKey::photoHash).toString();
            const QString path = info.value(NoteKey::localPath).toString();
            // Only the first record with that hash takes the path. The page is refreshed only when
            // it is the current one; other records are updated so their pages show the full
            // picture when built.
            for (int index = 0; index < photoCount_; ++index) {
                const auto record = dataSource_->photoInfoAtIndex(index);
                if (!record || record->photoHash != hash)
                    continue;
                record->photoHDPath = path;
                record->isLoading = false;
                if (index == currentIndex_) {
                    if (KTPhotoView* page = photoView(index)) {
                        page->removeLoadView();
                        page->showImageFile(path);
                    }
                    setRightButtonTitle(localized("SavePhontoLibray"));
                }
                return;
            }
            return;
        }
        case PhotoTransferFailed: {
            const QString hash = info.value(NoteKey::FileHash).toString();
            // Every record with the hash stops loading, which lets setImageWithUserPhotoInfo start
            // a new download the next time such a page is built.
            for (int index = 0; index < photoCount_; ++index)
                if (const auto record = dataSource_->photoInfoAtIndex(index);
                    record && record->photoHash == hash)
                    record->isLoading = false;
            return;
        }
        default:
            return;
    }
}
