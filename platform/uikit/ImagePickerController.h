#pragma once

#include <QFileDialog>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace uikit {

// Lets the user pick a picture: a file dialog (Qt's own, not the desktop's, so tests can drive
// it) over the window. The picked picture is handed on as a QImage under OriginalImageKey (and
// its file under ReferenceURLKey); a
// file that is not a readable picture, or a picture of more than Image::MaxPixels, is refused:
// an alert over the window says why, and it counts as a cancel.
class ImagePickerController : public QObject {
    Q_OBJECT

  public:
    enum class SourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

    static const QString OriginalImageKey;  // "ImagePickerControllerOriginalImage"
    // The picked file, as a local file URL.
    static const QString ReferenceURLKey;  // "ImagePickerControllerReferenceURL"

    explicit ImagePickerController(QObject* parent = nullptr);
    ~ImagePickerController() override;

    // Whether pictures can come from `type` here: files yes, a camera no.
    static bool isSourceTypeAvailable(SourceType type);
    SourceType sourceType() const { return sourceType_; }
    void setSourceType(SourceType type) { sourceType_ = type; }
    // The folder the dialog opens in (by default the user's pictures folder, or the home folder
    // when there is none).
    void setDirectory(const QString& folder) { directory_ = folder; }

    // Called with the picked picture's information.
    void setOnFinishPicking(std::function<void(const QVariantMap&)> handler);
    // Called when the user closes the dialog without a picture.
    void setOnCancel(std::function<void()> handler);

    // Opens the dialog over `window`'s window and returns; the handlers report the outcome.
    void present(QWidget* window);
    // Closes an open dialog without calling either handler.
    void dismiss();
    // The open dialog, or null.
    QFileDialog* dialog() const { return dialog_; }
    // Why the picture in `path` cannot be used (empty when it can), with the picture read into
    // `picture` when it can.
    static QString readPicture(const QString& path, QImage* picture);

  private:
    void finished(int result);
    void fitToWindow();
    QString folderToOpen() const;

    SourceType sourceType_ = SourceType::PhotoLibrary;
    QString directory_;
    QPointer<QFileDialog> dialog_;
    QPointer<QWidget> window_;
    std::function<void(const QVariantMap&)> onFinishPicking_;
    std::function<void()> onCancel_;
};

}  // namespace uikit
