#include "platform/uikit/ImagePickerController.h"

#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>

namespace uikit {

const QString ImagePickerController::OriginalImageKey =
    QStringLiteral("ImagePickerControllerOriginalImage");

ImagePickerController::ImagePickerController(QObject* parent)
    : QObject(parent),
      directory_(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)) {}

ImagePickerController::~ImagePickerController() {
    dismiss();
}

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    return type != SourceType::Camera;
}

void ImagePickerController::setOnFinishPicking(std::function<void(const QVariantMap&)> handler) {
    onFinishPicking_ = std::move(handler);
}

void ImagePickerController::setOnCancel(std::function<void()> handler) {
    onCancel_ = std::move(handler);
}

void ImagePickerController::present(QWidget* window) {
    dismiss();
    dialog_ = new QFileDialog(window != nullptr ? window->window() : nullptr);
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setDirectory(directory_);
    dialog_->setNameFilter(tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp)"));
    connect(dialog_, &QFileDialog::finished, this, &ImagePickerController::finished);
    dialog_->open();
}

void ImagePickerController::dismiss() {
    if (dialog_ != nullptr) {
        dialog_->disconnect(this);
        dialog_->close();
    }
}

void ImagePickerController::finished(int result) {
    QStringList files = dialog_ != nullptr ? dialog_->selectedFiles() : QStringList();
    dialog_ = nullptr;  // it deletes itself once closed
    QImage picture;
    if (result == QDialog::Accepted && !files.isEmpty()) {
        QImageReader reader(files.first());
        reader.setAutoTransform(true);
        picture = reader.read();
    }
    if (!picture.isNull() && onFinishPicking_) {
        onFinishPicking_({{OriginalImageKey, picture}});
    } else if (picture.isNull() && onCancel_) {
        onCancel_();
    }
}

}  // namespace uikit
