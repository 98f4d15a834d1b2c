#include "Classes/Chat/SendImageController.h"

#include "Classes/Support/PicturePreview.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr double kOrigQuality = 0.9;
constexpr double kCompQuality = 0.6;
constexpr double kWrittenQuality = 0.8;
constexpr double kToolbarHeight = 44;
constexpr double kButtonHeight = 30;
constexpr double kButtonMargin = 6;

bool writeAtomically(const QByteArray& data, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// `image` scaled by `scale`, each side at least one point.
uikit::Image scaledBy(const uikit::Image& image, double scale) {
    const QSizeF size = image.size();
    return SendImageController::scaleImageToSize(
        image, QSizeF(std::max(1.0, std::round(size.width() * scale)),
                      std::max(1.0, std::round(size.height() * scale))));
}

}  // namespace

SendImageController::SendImageController(QString pictureFolder, QObject* parent)
    : uikit::ViewController(parent), pictureFolder_(std::move(pictureFolder)) {
    setHidesBottomBarWhenPushed(true);
}

SendImageController::~SendImageController() = default;

double SendImageController::longestSide() const {
    const QSizeF size = origImage_.size();
    return std::max({size.width(), size.height(), 1.0});
}

const QByteArray& SendImageController::origImageData() {
    if (!origImageData_)
        origImageData_ = origImage_.jpegData(kOrigQuality);
    return *origImageData_;
}

const QByteArray& SendImageController::compImageData() {
    if (!compImageData_)
        compImageData_ =
            isSmallPicture()
                ? origImageData()
                : scaledBy(origImage_, CompressedSide / longestSide()).jpegData(kCompQuality);
    return *compImageData_;
}

uikit::Image SendImageController::scaleImageToSize(const uikit::Image& image, const QSizeF& size) {
    return image.scaledToSize(size);
}

QString SendImageController::sizeText(qint64 bytes) {
    const double kilobytes = double(bytes) / 1024;
    if (kilobytes < 1024)
        return QString::asprintf("%.2fKB", kilobytes);
    return QString::asprintf("%.2fMB", kilobytes / 1024);
}

void SendImageController::loadView() {
    auto* view = new uikit::View(QRectF(0, 0, 320, 480));
    view->setBackgroundColor(Qt::black);
    auto* imageView = new uikit::ImageView(view->bounds(), view);
    imageView->setContentMode(uikit::ContentMode::ScaleAspectFit);
    imageView->setTag(ImageViewTag);
    imageView->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                   uikit::AutoresizingFlexibleHeight);
    setView(view);
    navigationItem()->setRightBarButtonItem(new uikit::BarButtonItem(
        QStringLiteral("取消"), uikit::BarButtonItem::Style::Bordered,
        [this] { sendImageCancel(); }, navigationItem()));
}

void SendImageController::viewDidLoad() {
    static_cast<uikit::ImageView*>(view()->viewWithTag(ImageViewTag))->setImage(origImage_);
    buildToolbar();
}

void SendImageController::buildToolbar() {
    const QRectF bounds = view()->bounds();
    auto* toolbar = new uikit::View(
        QRectF(0, bounds.height() - kToolbarHeight, bounds.width(), kToolbarHeight), view());
    toolbar->setTag(ToolbarTag);
    toolbar->setBackgroundColor(QColor(0, 0, 0, 150));
    toolbar->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                 uikit::AutoresizingFlexibleTopMargin);
    const double top = (kToolbarHeight - kButtonHeight) / 2;

    auto* orig =
        new uikit::PanelButton(QStringLiteral("原图发送(%1)").arg(sizeText(origImageData().size())),
                               uikit::PanelButton::Look::BarBordered, toolbar);
    orig->setTag(OrigButtonTag);
    orig->setFrame(QRectF(kButtonMargin, top, orig->fittingWidth(), kButtonHeight));
    orig->setAction([this] { sendOrigImage(); });

    auto* comp =
        new uikit::PanelButton(QStringLiteral("压缩发送(%1)").arg(sizeText(compImageData().size())),
                               uikit::PanelButton::Look::BarBordered, toolbar);
    comp->setTag(CompButtonTag);
    const double width = comp->fittingWidth();
    comp->setFrame(QRectF(bounds.width() - kButtonMargin - width, top, width, kButtonHeight));
    comp->setAutoresizingMask(uikit::AutoresizingFlexibleLeftMargin);
    comp->setAction([this] { sendCompImage(); });
    comp->setEnabled(!isSmallPicture());
}

void SendImageController::viewWillAppear(bool) {
    if (navigationController() != nullptr)
        navigationController()->navigationBar()->setTranslucent(true);
}

void SendImageController::viewWillDisappear(bool) {
    if (navigationController() != nullptr)
        navigationController()->navigationBar()->setTranslucent(false);
}

void SendImageController::sendOrigImage() {
    send(scaleImageToSize(origImage_, origImage_.size()).jpegData(kWrittenQuality),
         OrigPreviewSide);
}

void SendImageController::sendCompImage() {
    send(compImageData(), CompPreviewSide);
}

void SendImageController::send(const QByteArray& pictureData, double previewSide) {
    const QString& folder = pictureFolder_;
    const QString stamp = foundation::Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString picturePath = QDir(folder).filePath(stamp + QStringLiteral(".jpg"));
    // A failed write still sends: the chat screen reports the failed upload.
    writeAtomically(pictureData, picturePath);
    QString previewPath = picturePath;
    const double scale = previewSide / longestSide();
    if (scale < 1) {
        previewPath = PicturePreview::pathFor(picturePath);
        writeAtomically(scaledBy(origImage_, scale).jpegData(kWrittenQuality), previewPath);
    }
    if (delegate_ != nullptr)
        delegate_->sendImageFile(picturePath, previewPath);
    close();
}

void SendImageController::sendImageCancel() {
    close();
}

void SendImageController::close() {
    if (imageFromCamera_ && navigationController() != nullptr)
        navigationController()->popViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}
