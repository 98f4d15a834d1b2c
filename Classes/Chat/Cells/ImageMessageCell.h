#pragma once

#include "Classes/Chat/Cells/ChatMessageBaseCell.h"

class UploadProgressView;

namespace uikit {
class Button;
class Label;
}  // namespace uikit

// A picture: the preview in a bubble sized to it (a larger picture is shown at a preview's
// size), or a placeholder while an incoming picture
// loads, was cancelled or failed. Own pictures have a status label and a 20-point accessory
// button (cancel or resend, by the screen) beside the bubble, and a progress shade over the
// picture while it is sent. A long press on the bubble offers to copy the picture.
class ImageMessageCell : public ChatMessageBaseCell {
    Q_OBJECT

  public:
    static constexpr int kProgressViewTag = 20000;

    explicit ImageMessageCell(const QString& reuseIdentifier = QStringLiteral("ImageMessageCell"));

    // Shows the picture in the file at `path`, fitted into a preview's square
    // (PicturePreview::kSide points), and sets the cell's height.
    void setBtnWithImagePath(const QString& path);
    // Shows the placeholder of an incoming picture with status 6 (loading), 8 (cancelled) or
    // 9 (failed); other statuses leave the bubble without a picture.
    void setFilePriviewWithMessageStatus(int status);
    // Shows `sent` of `fileSize` over the picture; once all is sent, hides the shade and the
    // accessory button.
    void updateFileProgress(qint64 sent, qint64 fileSize);
    void uploadProgressViewSetHidden(bool hidden);

    // Puts the preview's path on the pasteboard as a picture (nothing without a path).
    void copy();
    // Opens the copy menu over the bubble.
    void CopyImageMessage();

    uikit::Button* imageMessage_Buble() const { return bubble_; }
    uikit::Button* accessoryBtn() const { return accessory_; }
    uikit::Label* messageStatusLable() const { return status_; }
    UploadProgressView* progressView() const { return progress_; }
    QString previewPath() const { return previewPath_; }
    void setPreviewPath(const QString& path) { previewPath_ = path; }

  protected:
    void editingChanged(bool editing) override;

  private:
    uikit::Button* bubble_;
    uikit::Button* accessory_;
    uikit::Label* status_;
    UploadProgressView* progress_;
    QString previewPath_;
};
