/*
 * Shows a picked picture with two send choices, the original and a compressed version. Each
 * choice's bytes are worked out once and cached, and building the toolbar computes both so that
 * their sizes appear on the buttons. send writes the chosen bytes under a time-stamped name,
 * writes a smaller preview when the picture is larger than the preview side, and gives both paths
 * to the delegate. It then closes the controller, either by popping it or by dismissing it.
 */
#include "Classes/Chat/SendImageController.h"

#include "Classes/Support/PicturePreview.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/PanelButton.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

constexpr double kOrigQuality = 0.9;
constexpr double kCompQuality = 0.6;
constexpr double kWrittenQuality = 0.8;
constexpr double kToolbarHeight = 44;
constexpr double kButtonHeight = 30;
constexpr double kButtonMargin = 6;

// The kinds of picture a receiver shows as they come, by what QImageReader calls them, and
// the file name extension each is sent under.
QString shownKindSuffix(const QByteArray& format) {
    if (format == "jpeg" || format == "jpg")
        return QStringLiteral("jpg");
    if (format == "png" || format == "gif" || format == "bmp")
        return QString::fromLatin1(format);
    return {};
}

// The bytes of the picture file at `path` and their extension when they are a picture of a kind
// the receiver shows; empty otherwise.
std::pair<QByteArray, QString> sendableFile(const QString& path) {
    QFile file(path);
    // An empty path, an unreadable file or a format not in the list gives an empty pair.
    // origImageData then re-encodes the image as JPEG.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    // The format is detected from the bytes themselves, not from the file's extension.
    QImageReader reader(&buffer);
    const QString suffix = reader.canRead() ? shownKindSuffix(reader.format()) : QString();
    if (suffix.isEmpty())
        return {};
    return {bytes, suffix};
}

bool writeAtomically(const QByteArray& data, const QString& path) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // no partial file at `path`.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// `image` scaled by `scale`, each side at least one point.
uikit::Image scaledBy(const uikit::Image& image, double scale) {
    const QSizeF size = image.size();
    // The clamp keeps thin pictures valid. For example, 3000x1 scaled by 0.2 gives 600x0.2, which
    // rounds to 0 and is raised to 1.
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
    // The floor of 1 keeps the divisions by this value finite for an empty image.
    return std::max({size.width(), size.height(), 1.0});
}

void SendImageController::setPickedPicture(const QVariantMap& info) {
    setOrigImage(
        uikit::Image(info.value(uikit::ImagePickerController::OriginalImageKey).value<QImage>()));
    setOrigImageFile(
        info.value(uikit::ImagePickerController::ReferenceURLKey).toUrl().toLocalFile());
}

const QByteArray& SendImageController::origImageData() {
    // This is computed on the first call only. Later calls, including those from origImageSuffix,
    // return the cached bytes.
    if (!origImageData_) {
        auto [bytes, suffix] = sendableFile(origImageFile_);
        if (suffix.isEmpty()) {
            // The fallback is the decoded image re-encoded as JPEG at quality 0.9.
            bytes = origImage_.jpegData(kOrigQuality);
            suffix = QStringLiteral("jpg");
        }
        origImageData_ = std::move(bytes);
        origSuffix_ = suffix;
    }
    return *origImageData_;
}

QString SendImageController::origImageSuffix() {
    origImageData();
    return origSuffix_;
}

const QByteArray& SendImageController::compImageData() {
    // A small picture reuses the original bytes. Any other picture is scaled so its longest side
    // becomes CompressedSide, then encoded as JPEG at 0.6.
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
    // For example, 1,536,000 bytes is 1500 KB; that is not below 1024, so the text is "1.46MB".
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
    // This runs after loadView, so the tagged image view exists and the cast holds.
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

    // Reading the size here computes and caches the original bytes before any send.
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
    // The button is right-aligned using its fitting width. The flexible left margin keeps it at
    // the right edge when the toolbar widens.
    comp->setFrame(QRectF(bounds.width() - kButtonMargin - width, top, width, kButtonHeight));
    comp->setAutoresizingMask(uikit::AutoresizingFlexibleLeftMargin);
    comp->setAction([this] { sendCompImage(); });
    // The button is disabled for small pictures, whose compressed data would be the same as the
    // original.
    comp->setEnabled(!isSmallPicture());
}

void SendImageController::viewWillAppear(bool) {
    // The bar is translucent while this screen shows and is set back to opaque in
    // viewWillDisappear.
    if (navigationController() != nullptr)
        navigationController()->navigationBar()->setTranslucent(true);
}

void SendImageController::viewWillDisappear(bool) {
    if (navigationController() != nullptr)
        navigationController()->navigationBar()->setTranslucent(false);
}

void SendImageController::sendOrigImage() {
    send(origImageData(), origImageSuffix(), OrigPreviewSide);
}

void SendImageController::sendCompImage() {
    // A small picture's compressed data is its full-size data.
    send(compImageData(), isSmallPicture() ? origImageSuffix() : QStringLiteral("jpg"),
         CompPreviewSide);
}

void SendImageController::send(const QByteArray& pictureData, const QString& suffix,
                               double previewSide) {
    const QString& folder = pictureFolder_;
    // The current time, down to milliseconds, names the file.
    const QString stamp = foundation::Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    const QString picturePath = QDir(folder).filePath(stamp + QLatin1Char('.') + suffix);
    // A failed write still sends: the chat screen reports the failed upload.
    writeAtomically(pictureData, picturePath);
    QString previewPath = picturePath;
    const double scale = previewSide / longestSide();
    // A preview is written only when the picture's longest side exceeds previewSide. Otherwise the
    // preview path is the picture itself. For example, a previewSide of 200 with a longest side of
    // 800 gives a scale of 0.25.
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
    // When imageFromCamera_ is set, the controller leaves by a pop from its navigation stack;
    // otherwise it is dismissed as a modal.
    if (imageFromCamera_ && navigationController() != nullptr)
        navigationController()->popViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}
