#pragma once

#include <QPointer>
#include <QString>

#include "Classes/Profile/UserPhotoInfo.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ScrollViewDelegate.h"

class PhotoScrollViewController;
struct MessageRecord;
class UploadProgressView;
namespace uikit {
class ImageView;
class TapGestureRecognizer;
}  // namespace uikit

// One page of the photo browser: a picture that zooms (up to five times) with a pinch, Ctrl
// and the wheel, or a double tap. While it is not zoomed, drags page the browser. A page of a
// picture that is not yet here asks the client for it, shows the thumbnail with the progress
// over it, and swaps the full picture in when it arrives.
class KTPhotoView : public uikit::ScrollView, private uikit::ScrollViewDelegate {
    Q_OBJECT

  public:
    static constexpr double MaximumZoomScale = 5;

    KTPhotoView(const QRectF& frame, PhotoScrollViewController* scroller, int index);
    ~KTPhotoView() override;

    int index() const { return index_; }
    PhotoScrollViewController* scroller() const;
    const coredata::ConstObjectPtr& message() const { return message_; }
    const UserPhotoInfoPtr& userPhotoInfo() const { return userPhotoInfo_; }

    // Shows `image` (nothing when null).
    void setImage(const uikit::Image& image);
    // Shows the picture of a conversation's picture message, fetching the full picture when
    // only its preview is here.
    void setImageWithMessage(const coredata::ConstObjectPtr& message);
    // Shows an album photo, fetching the full picture when only the thumbnail is here.
    void setImageWithUserPhotoInfo(const UserPhotoInfoPtr& info);
    // Shows the picture in the file at `path`, decoded no larger than the page needs. A file
    // that is no picture, is damaged or too large shows a placeholder; a missing file nothing.
    void showImageFile(const QString& path);

    // The download's progress over the page, and taking it away.
    void updataLoadProgress(qint64 received, qint64 fileSize);
    void removeLoadView();
    UploadProgressView* loadView() const { return loadView_; }
    // Stops the message's download and takes the progress away.
    void abortRecvFile();
    // Copies the full picture shown into the saved-photos album; false when none is shown or
    // it could not be written.
    bool saveImageToPhoto();

    // The picture's view, and the file it shows (empty when none, or a placeholder).
    uikit::ImageView* imageView() const { return imageView_; }
    QString shownFile() const { return shownFile_; }
    bool showsPlaceholder() const { return placeholder_; }

    // The picture's full file is not here yet (the right button cancels its download).
    bool isWaitingForPicture() const;

    bool isZoomed() const;
    void turnOffZoom();
    // A double tap at `point` (page coordinates): zooms in around it, or back out.
    void zoomAtPoint(const QPointF& point);
    void setMaxMinZoomScalesForCurrentBounds();
    // Keeping the shown point and scale across a change of the page's size.
    QPointF pointToCenterAfterRotation() const;
    double scaleToRestoreAfterRotation() const;
    void restoreCenterPoint(const QPointF& point, double scale);

  protected:
    void layoutSubviews() override;

  private:
    uikit::View* viewForZoomingInScrollView(uikit::ScrollView&) override;
    void scrollViewDidZoom(uikit::ScrollView&) override;
    void zoomStateChanged();
    void setRightButtonTitle(const char* key);
    void addLoadView(const QColor& shade);
    void observeSendFilePath();
    void stopObservingMessage();
    QSize decodeSize() const;
    // The file a page shows for a message whose original is not recorded on its row.
    static QString pictureBesidePreview(const MessageRecord& record);
    // Whether that file holds every byte the sender offered (it is the picture itself).
    static bool holdsWholePicture(const MessageRecord& record);

    QPointer<PhotoScrollViewController> scroller_;
    int index_;
    uikit::ImageView* imageView_;
    uikit::TapGestureRecognizer* singleTap_;
    uikit::TapGestureRecognizer* doubleTap_;
    UploadProgressView* loadView_ = nullptr;
    coredata::ConstObjectPtr message_;
    UserPhotoInfoPtr userPhotoInfo_;
    foundation::NotificationCenter::Token messageObservation_ = 0;
    QString shownFile_;
    bool placeholder_ = false;
};
