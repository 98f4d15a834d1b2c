#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/ViewController.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class SendImageControllerDelegate;

// The full-screen preview of a picked picture, with a button that sends it at full size and
// one that sends it compressed (its longest side 640 points), each showing the size of what it
// sends. The full size is the picked file itself when the receiver shows its kind (JPEG, PNG,
// GIF, BMP), else the picture as JPEG. A send writes the picture and a small preview into the
// picture folder it is given, hands both paths to the delegate and closes the screen; "取消"
// only closes it.
class SendImageController : public uikit::ViewController {
    Q_OBJECT

  public:
    enum Tag { ImageViewTag = 99, ToolbarTag = 100, OrigButtonTag = 101, CompButtonTag = 102 };
    // The longest side of a compressed picture, and of the previews of the two sends.
    static constexpr double CompressedSide = 640;
    static constexpr double OrigPreviewSide = 128;
    static constexpr double CompPreviewSide = 160;

    explicit SendImageController(QString pictureFolder, QObject* parent = nullptr);
    ~SendImageController() override;

    // The picture to show and send; set before the screen is shown.
    uikit::Image origImage() const { return origImage_; }
    void setOrigImage(const uikit::Image& image) { origImage_ = image; }
    // The file the picture was read from (empty: none), read when the screen opens.
    QString origImageFile() const { return origImageFile_; }
    void setOrigImageFile(const QString& path) { origImageFile_ = path; }
    // Both, from what an image picker handed over.
    void setPickedPicture(const QVariantMap& info);
    // Not owned.
    void setDelegate(SendImageControllerDelegate* delegate) { delegate_ = delegate; }
    // True: the screen was pushed on the chat screen's navigation controller, which pops it
    // when it closes; false: it was presented (within a navigation controller of its own),
    // which is dismissed.
    bool imageFromCamera() const { return imageFromCamera_; }
    void setImageFromCamera(bool fromCamera) { imageFromCamera_ = fromCamera; }

    // What the full-size send sends, made on first use: the picked file's bytes when they are
    // a JPEG, PNG, GIF or BMP picture, else the picture as JPEG of quality 0.9.
    const QByteArray& origImageData();
    // The picture scaled to a longest side of 640 as JPEG of quality 0.6, made on first use;
    // the full-size data when the picture is no larger.
    const QByteArray& compImageData();
    // The file name extension of the full-size data ("jpg", "png", "gif", "bmp").
    QString origImageSuffix();

    // The toolbar's actions and the cancel button's.
    void sendOrigImage();
    void sendCompImage();
    void sendImageCancel();

    // `image` redrawn at `size` points.
    static uikit::Image scaleImageToSize(const uikit::Image& image, const QSizeF& size);
    // A data size as the buttons show it: "12.34KB" below 1024 KB, else "1.20MB".
    static QString sizeText(qint64 bytes);

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    double longestSide() const;
    bool isSmallPicture() const { return CompressedSide / longestSide() >= 1; }
    // Writes the picture's data and, when the picture is longer than `previewSide`, a preview
    // of that longest side; tells the delegate and closes.
    void send(const QByteArray& pictureData, const QString& suffix, double previewSide);
    void close();
    void buildToolbar();

    QString pictureFolder_;
    uikit::Image origImage_;
    QString origImageFile_;
    QString origSuffix_;
    SendImageControllerDelegate* delegate_ = nullptr;
    bool imageFromCamera_ = false;
    std::optional<QByteArray> origImageData_;
    std::optional<QByteArray> compImageData_;
};
