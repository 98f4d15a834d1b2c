/*
 * Lets the user pick a picture file and hands it on as a QImage. present opens a non-native,
 * window-modal file dialog that covers the window and deletes itself once closed, so dialog_ (a
 * QPointer) goes null with it. When the dialog finishes, finished reads the chosen file through
 * readPicture, shows an alert when the file is refused, then calls onFinishPicking_ with the image
 * and file URL, or onCancel_ when there is no picture. dismiss disconnects the dialog before
 * closing it, so neither handler runs; the destructor and each new present call it first.
 */
#include "platform/uikit/ImagePickerController.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace uikit {

const QString ImagePickerController::OriginalImageKey =
    QStringLiteral("ImagePickerControllerOriginalImage");
const QString ImagePickerController::ReferenceURLKey =
    QStringLiteral("ImagePickerControllerReferenceURL");

ImagePickerController::ImagePickerController(QObject* parent) : QObject(parent) {}

ImagePickerController::~ImagePickerController() {
    // A controller destroyed while its dialog is open closes the dialog without calling a handler.
    dismiss();
}

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    // Camera is the only source refused; both the photo library and saved photos mean picking a
    // file.
    return type != SourceType::Camera;
}

void ImagePickerController::setOnFinishPicking(std::function<void(const QVariantMap&)> handler) {
    onFinishPicking_ = std::move(handler);
}

void ImagePickerController::setOnCancel(std::function<void()> handler) {
    onCancel_ = std::move(handler);
}

void ImagePickerController::present(QWidget* window) {
    // A second present replaces any open dialog without reporting on it.
    dismiss();
    window_ = window;
    // Parented to the top-level window so that window modality blocks that window alone; with no
    // window the dialog is a top-level window itself.
    dialog_ = new QFileDialog(window != nullptr ? window->window() : nullptr);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setDirectory(folderToOpen());
    dialog_->setNameFilter(tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp)"));
    // finished is emitted for both accept and reject, so one slot reports either outcome.
    connect(dialog_, &QFileDialog::finished, this, &ImagePickerController::finished);
    fitToWindow();
    dialog_->open();
}

QString ImagePickerController::folderToOpen() const {
    if (!directory_.isEmpty())
        return directory_;
    // Without it the dialog would open in the program's working folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}

void ImagePickerController::fitToWindow() {
    // The window is a phone's size: the files as a list of names, without the side bar of
    // places or the buttons that switch the view or make a folder, so the folder's path has
    // room; the dialog lies over the window at its size.
    dialog_->setViewMode(QFileDialog::List);
    // These are looked up by Qt's own object names; a widget that is not found is skipped.
    for (const char* spare : {"sidebar", "listModeButton", "detailModeButton", "newFolderButton"})
        if (auto* widget = dialog_->findChild<QWidget*>(QLatin1String(spare)))
            widget->hide();
    if (window_ == nullptr)
        return;
    const QWidget* shown = window_->window();
    // The dialog's own minimum size would otherwise keep it larger than a phone-sized window.
    dialog_->setMinimumSize(0, 0);
    // mapToGlobal puts the dialog exactly over the window's area, in screen coordinates.
    dialog_->setGeometry(QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size()));
}

void ImagePickerController::dismiss() {
    if (dialog_ != nullptr) {
        // Closing rejects the dialog, which emits finished; disconnecting first keeps that from
        // reaching a handler.
        dialog_->disconnect(this);
        dialog_->close();
    }
}

QString ImagePickerController::readPicture(const QString& path, QImage* picture) {
    QImageReader reader(path);
    // Orientation metadata is applied when reading, so the picture comes out upright.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return tr("The file is not a picture.");
    const QSize size = reader.size();
    // An invalid size means the format does not declare one up front; reading then decides. For
    // example, 10000 x 8000 is 80,000,000 pixels, above 67,108,864, and is refused; the message
    // says 67 million, by integer division.
    if (size.isValid() && qint64(size.width()) * size.height() > Image::MaxPixels)
        return tr("The picture is too large: %1 x %2 pixels, at most %3 million.")
            .arg(size.width())
            .arg(size.height())
            .arg(Image::MaxPixels / 1000000);
    *picture = reader.read();
    return picture->isNull() ? tr("The picture cannot be read.") : QString();
}

void ImagePickerController::finished(int result) {
    // The selection is taken before dialog_ is cleared; a dialog already deleted gives no files.
    QStringList files = dialog_ != nullptr ? dialog_->selectedFiles() : QStringList();
    dialog_ = nullptr;  // it deletes itself once closed
    QImage picture;
    if (result == QDialog::Accepted && !files.isEmpty()) {
        const QString why = readPicture(files.first(), &picture);
        if (!why.isEmpty()) {
            auto* alert = new AlertView(tr("This picture cannot be used"), why, nullptr, tr("OK"));
            alert->setObjectName(QStringLiteral("pictureRefusedAlert"));
            // The cast gives null when the window is not a View or no longer exists.
            alert->show(qobject_cast<View*>(window_));
        }
    }
    // A refused file leaves the picture null, so it reaches onCancel_ just as a rejected dialog
    // does; either handler may be unset.
    if (!picture.isNull() && onFinishPicking_) {
        onFinishPicking_(
            {{OriginalImageKey, picture}, {ReferenceURLKey, QUrl::fromLocalFile(files.first())}});
    } else if (picture.isNull() && onCancel_) {
        onCancel_();
    }
}

}  // namespace uikit
