/*
 * A zoomable page of the photo browser: a scroll view whose only zoomable content is one image
 * view, with its own single- and double-tap recognizers that forward to the owning
 * PhotoScrollViewController. A picture comes either from an album record or from a message row.
 * When the full file is absent, the page asks the client to download it and shows a progress
 * overlay; for a message it also watches every store save until the row records a file path.
 * showImageFile is the common sink: it decodes at a size bounded by decodeSize and records
 * shownFile_, which saveImageToPhoto later copies. The zoom state decides whether the page scrolls
 * and whether its taps are live, and the rotation helpers capture a centre and scale before a
 * resize and restore them after it.
 */
#include "Classes/Profile/KTPhotoView.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

#include "Classes/Chat/Cells/UploadProgressView.h"
#include "Classes/Chat/PictureDownload.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageRecord.h"
#include "core/IXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/SavedPhotosAlbum.h"
#include "platform/uikit/TapGestureRecognizer.h"

using foundation::localized;

namespace {

// Pictures are decoded at twice what the page shows, so a zoomed picture stays sharp without
// holding a camera's full picture in memory.
constexpr double kDecodeHeadroom = 2;

}  // namespace

// The image view sits in the content view at the frame's size, so at zoom 1 it fills the page
// exactly. The page is its own delegate, and as delegate it names that image view as the one to
// zoom.
KTPhotoView::KTPhotoView(const QRectF& frame, PhotoScrollViewController* scroller, int index)
    : uikit::ScrollView(frame),
      scroller_(scroller),
      index_(index),
      imageView_(new uikit::ImageView(QRectF(QPointF(0, 0), frame.size()), contentView())),
      singleTap_(new uikit::TapGestureRecognizer),
      doubleTap_(new uikit::TapGestureRecognizer) {
    setDelegate(this);
    setBackgroundColor(Qt::transparent);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setMinimumZoomScale(1);
    setMaximumZoomScale(MaximumZoomScale);
    setContentSize(frame.size());
    imageView_->setContentMode(uikit::ContentMode::ScaleAspectFit);
    // While zoomed the page takes the touches (to move the picture), so it hears the taps;
    // otherwise the browser's paging view does.
    singleTap_->addTarget(this, [this](uikit::GestureRecognizer* tap) {
        // Acting only on Ended means one tap produces one call; the QPointer check drops taps once
        // the browser is gone.
        if (tap->state() == uikit::GestureRecognizerState::Ended && scroller_)
            scroller_->pageTapped();
    });
    doubleTap_->setNumberOfTapsRequired(2);
    doubleTap_->addTarget(this, [this](uikit::GestureRecognizer* tap) {
        if (tap->state() == uikit::GestureRecognizerState::Ended && scroller_)
            scroller_->pageDoubleTapped(*this, tap->locationInView(this));
    });
    addGestureRecognizer(singleTap_);
    addGestureRecognizer(doubleTap_);
    // Applied once here so that a fresh page at zoom 1 starts with scrolling and both taps off,
    // leaving drags and taps to the paging view.
    zoomStateChanged();
}

PhotoScrollViewController* KTPhotoView::scroller() const {
    return scroller_;
}

KTPhotoView::~KTPhotoView() {
    // The save observer's callback captures this and reads message_, so it is removed before the
    // page goes.
    stopObservingMessage();
}

void KTPhotoView::setImage(const uikit::Image& image) {
    // Aspect-fit is restored in case a placeholder had switched the view to Center. shownFile_ is
    // cleared because an image passed in directly has no file to save.
    imageView_->setContentMode(uikit::ContentMode::ScaleAspectFit);
    imageView_->setImage(image);
    shownFile_.clear();
    placeholder_ = false;
}

void KTPhotoView::showImageFile(const QString& path) {
    // An empty or missing path returns with the current picture and shownFile_ untouched, so a
    // thumbnail stays up while the full file is pending.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const uikit::Image image = uikit::Image::withContentsOfFile(path, decodeSize());
    // A null decode swaps in the broken-photo image, drawn centred at its own size, and clears
    // shownFile_ so saving reports false.
    if (image.isNull()) {
        imageView_->setContentMode(uikit::ContentMode::Center);
        imageView_->setImage(uikit::Image::named(QStringLiteral("photo_broken.png")));
        shownFile_.clear();
        placeholder_ = true;
        return;
    }
    setImage(image);
    shownFile_ = path;
}

// The result is the page size in device pixels times the headroom. Example: a 320x480 page at
// ratio 2 gives 1280x1920. A page not laid out yet (empty bounds) falls back to 320x480 before
// scaling.
QSize KTPhotoView::decodeSize() const {
    QSizeF size = bounds().size();
    if (size.isEmpty())
        size = QSizeF(320, 480);
    size *= devicePixelRatioF() * kDecodeHeadroom;
    return size.toSize();
}

void KTPhotoView::setImageWithUserPhotoInfo(const UserPhotoInfoPtr& info) {
    // The record is stored before the null check, so a null info clears the album record and
    // isWaitingForPicture then answers from the message instead.
    userPhotoInfo_ = info;
    if (!info)
        return;
    // With a full-size path, the right button offers saving and that file is shown. Without one,
    // the button cancels, a download starts unless one is already marked loading, and the smaller
    // photoPath is shown meanwhile.
    if (!info->photoHDPath.isEmpty()) {
        setRightButtonTitle("SavePhontoLibray");
        showImageFile(info->photoHDPath);
        return;
    }
    setRightButtonTitle("Cancel");
    if (!info->isLoading && scroller_) {
        // A file size that does not parse as a number reaches the client as 0, since
        // QString::toUInt returns 0 on failure.
        const int result = scroller_->client().DownloadPhoto(info->userJid.toUtf8().constData(),
                                                             info->photoHash.toUtf8().constData(),
                                                             info->photoFileSize.toUInt(), 0);
        // Loading until the end is reported, even when the download did not start.
        info->isLoading = true;
        // Only a download that started gets the red overlay, and only when no overlay is already
        // showing.
        if (result == ResultOk && !loadView_)
            addLoadView(QColor::fromRgbF(1, 0, 0, 0.6));
    }
    showImageFile(info->photoPath);
}

void KTPhotoView::setImageWithMessage(const coredata::ConstObjectPtr& message) {
    // A null message is ignored and leaves any earlier message_ in place.
    if (!message)
        return;
    message_ = message;
    const MessageRecord record = MessageRecord::of(*message);
    if (!record.filePath.isEmpty()) {
        showImageFile(record.filePath);
        return;
    }
    if (isWaitingForPicture() && scroller_) {
        setRightButtonTitle("Cancel");
        // A return of 0 is taken as a started download and gets the darker overlay. The save
        // observer is set either way, so the picture is still swapped in when the file lands.
        if (downloadPictureOf(scroller_->client(), message, 0) == 0)
            addLoadView(QColor::fromRgbF(0, 0, 0, 0.4));
        observeSendFilePath();
    }
    // Reached also after a fetch has started, so the preview or its full-size sibling stays
    // visible under the overlay.
    showImageFile(pictureBesidePreview(record));
}

QString KTPhotoView::pictureBesidePreview(const MessageRecord& record) {
    // The full picture beside its preview when it is there, else the preview itself.
    QString beside = record.text;
    // Only the first "P.jpg" is replaced. Example: "/c/abcP.jpg" becomes "/c/abc.jpg", which is
    // returned if that file exists; otherwise the preview path itself comes back.
    const int at = beside.indexOf(QLatin1String("P.jpg"));
    if (at >= 0)
        beside.replace(at, 5, QStringLiteral(".jpg"));
    return QFileInfo(beside).isFile() ? beside : record.text;
}

bool KTPhotoView::holdsWholePicture(const MessageRecord& record) {
    const QString shown = pictureBesidePreview(record);
    // A zero or negative recorded size always means the picture is not whole. So does a missing
    // file, because QFileInfo then reports size 0 and an empty path fails the check outright.
    return record.fileSize > 0 && !shown.isEmpty() && QFileInfo(shown).size() == record.fileSize;
}

void KTPhotoView::observeSendFilePath() {
    // Registers at most once; the stored token is what stopObservingMessage removes.
    if (messageObservation_ != 0)
        return;
    // The message writer records the arrived file on the row and saves: every save is a
    // chance that it arrived.
    messageObservation_ = foundation::NotificationCenter::defaultCenter().addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [this](const foundation::Notification&) {
            // The row is read again on each save; while its path stays empty the page keeps
            // listening.
            const QString path = MessageRecord::of(*message_).filePath;
            if (path.isEmpty())
                return;
            // Observation stops before the file is shown, so later saves do not decode the picture
            // again.
            stopObservingMessage();
            showImageFile(path);
        },
        this);
}

void KTPhotoView::stopObservingMessage() {
    // With no observation registered this only resets the token, so the destructor and the save
    // callback can both call it.
    if (messageObservation_ != 0)
        foundation::NotificationCenter::defaultCenter().removeObserver(messageObservation_);
    messageObservation_ = 0;
}

bool KTPhotoView::isWaitingForPicture() const {
    // An album page waits until its record has a full-size path. A message page waits only when no
    // file path is recorded and the status is preview-only.
    if (userPhotoInfo_)
        return userPhotoInfo_->photoHDPath.isEmpty();
    if (!message_)
        return false;
    const MessageRecord record = MessageRecord::of(*message_);
    // A preview that holds every byte offered is the picture itself: nothing is to come.
    return record.filePath.isEmpty() && record.status == ChatMessageStatusPreviewOnly &&
           !holdsWholePicture(record);
}

void KTPhotoView::setRightButtonTitle(const char* key) {
    // The key goes through localized. Nothing happens once the browser has gone, because the
    // QPointer then reads null.
    if (scroller_)
        scroller_->setRightButtonTitle(localized(key));
}

void KTPhotoView::addLoadView(const QColor& shade) {
    // The overlay is a child of the page sized to its bounds, and layoutSubviews keeps it matched.
    // Each call makes a new overlay and overwrites loadView_.
    loadView_ = new UploadProgressView(this);
    loadView_->setBackgroundColor(shade);
    loadView_->updateWithFrame(bounds());
    loadView_->show();
}

void KTPhotoView::updataLoadProgress(qint64 received, qint64 fileSize) {
    if (loadView_)
        loadView_->updateWithSendSize(received, fileSize);
}

void KTPhotoView::removeLoadView() {
    // Deleting null is a no-op, so this may be called when no overlay is showing.
    delete loadView_;
    loadView_ = nullptr;
}

void KTPhotoView::abortRecvFile() {
    // Only a message download is aborted through the client, keyed by the row's file hash; an
    // album page just loses its overlay.
    if (message_ && scroller_)
        scroller_->client().AbortFileReceive(
            MessageRecord::of(*message_).fileHash.toUtf8().constData());
    removeLoadView();
}

bool KTPhotoView::saveImageToPhoto() {
    // True only when a real file is shown and the album call returns a non-empty result.
    // Placeholders and images set directly report false.
    return !shownFile_.isEmpty() && !uikit::SavedPhotosAlbum::saveImageFile(shownFile_).isEmpty();
}

bool KTPhotoView::isZoomed() const {
    // The comparison is exact: any scale other than the minimum counts as zoomed.
    return zoomScale() != minimumZoomScale();
}

void KTPhotoView::turnOffZoom() {
    if (isZoomed())
        setZoomScale(minimumZoomScale(), true);
}

// Zoomed: back to the minimum. Otherwise the tap maps into unzoomed image coordinates and a rect
// of page size divided by the maximum scale is zoomed to around it. Example: a 320x480 page at
// scale 1 and offset 0 with a tap at (100,200) zooms a 64x96 rect centred on (100,200), which
// fills the page at scale 5.
void KTPhotoView::zoomAtPoint(const QPointF& point) {
    if (isZoomed()) {
        setZoomScale(minimumZoomScale(), true);
        return;
    }
    const QSizeF size(width() / maximumZoomScale(), height() / maximumZoomScale());
    const QPointF inImage = (contentOffset() + point) / zoomScale();
    zoomToRect(QRectF(inImage - QPointF(size.width() / 2, size.height() / 2), size), true);
}

void KTPhotoView::setMaxMinZoomScalesForCurrentBounds() {
    // Dividing the frame by the current zoom recovers the image view's size at scale 1. The
    // minimum is the scale that fits that size inside the page, capped at the maximum. Example: a
    // 320x480 image in a 480x320 page gives min(1.5, 0.667) = 0.667.
    const QSizeF image = imageView_->frame().size() / zoomScale();
    double minimum = 1;
    if (!image.isEmpty())
        minimum = std::min(width() / image.width(), height() / image.height());
    setMaximumZoomScale(MaximumZoomScale);
    setMinimumZoomScale(std::min(minimum, maximumZoomScale()));
}

QPointF KTPhotoView::pointToCenterAfterRotation() const {
    // The page centre is expressed in unzoomed image coordinates, so it stays meaningful across a
    // change of scale.
    return (contentOffset() + bounds().center()) / zoomScale();
}

double KTPhotoView::scaleToRestoreAfterRotation() const {
    const double scale = zoomScale();
    // Returning 0 means "at the minimum": restoreCenterPoint clamps it up to the new minimum, so
    // an unzoomed page stays fitted. The float epsilon absorbs rounding in the comparison.
    return scale <= minimumZoomScale() + std::numeric_limits<float>::epsilon() ? 0 : scale;
}

void KTPhotoView::restoreCenterPoint(const QPointF& point, double scale) {
    // The scale is set first because the centre and the content size both depend on it.
    setZoomScale(std::clamp(scale, minimumZoomScale(), maximumZoomScale()));
    const QPointF centre = point * zoomScale();
    const QPointF maximum(std::max(0.0, contentSize().width() - width()),
                          std::max(0.0, contentSize().height() - height()));
    const QPointF offset = centre - QPointF(width() / 2.0, height() / 2.0);
    // The offset puts the point at the page centre, clamped so that nothing beyond the content
    // shows. When the content is smaller than the page, the range collapses to 0.
    setContentOffset(QPointF(std::clamp(offset.x(), 0.0, maximum.x()),
                             std::clamp(offset.y(), 0.0, maximum.y())));
}

void KTPhotoView::layoutSubviews() {
    // Only an unzoomed page is reset to its bounds; a zoomed page keeps the frame that zooming
    // gave the image view. The overlay follows the bounds in both cases.
    if (!isZoomed() && imageView_->frame() != QRectF(QPointF(0, 0), bounds().size())) {
        imageView_->setFrame(QRectF(QPointF(0, 0), bounds().size()));
        setContentSize(bounds().size());
    }
    if (loadView_)
        loadView_->updateWithFrame(bounds());
    uikit::ScrollView::layoutSubviews();
}

uikit::View* KTPhotoView::viewForZoomingInScrollView(uikit::ScrollView&) {
    return imageView_;
}

void KTPhotoView::scrollViewDidZoom(uikit::ScrollView&) {
    zoomStateChanged();
}

void KTPhotoView::zoomStateChanged() {
    // Scrolling and taps are on only while the page is zoomed; the page then owns drags. At the
    // minimum zoom, drags and taps go to the paging view and its own recognizers.
    const bool zoomed = isZoomed();
    setScrollEnabled(zoomed);
    singleTap_->setEnabled(zoomed);
    doubleTap_->setEnabled(zoomed);
}
