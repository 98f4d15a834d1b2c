#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/TextView.h"

#include <QMarginsF>

namespace uikit {
class ImageView;
}

// The text bubble of a text message: a read-only text over a bubble image, which shows the
// pressed image while a finger is on it. Its menu offers copying only.
class TextMsgBubleView : public uikit::TextView {
    Q_OBJECT

  public:
    // The most UTF-16 units of a message the bubble shows; a longer text shows its head and
    // "…", which keeps a huge text from a peer as cheap to lay out and draw as a long one.
    static constexpr qsizetype kShownLength = 1000;

    explicit TextMsgBubleView(const QRectF& frame = {}, uikit::View* superview = nullptr);

    // Shows the head of a message's `text` that the bubble shows (kShownLength), which its copy
    // menu copies whole.
    void setMessageText(const QString& text);
    // What setMessageText shows of `text`.
    static QString shownText(const QString& text);

    uikit::Image normalImage() const { return normalImage_; }
    // Stores the image and shows it at once (nothing happens when it is the stored one).
    void setNormalImage(const uikit::Image& image);
    uikit::Image selectImage() const { return selectImage_; }
    void setSelectImage(const uikit::Image& image);

    // Lays the bubble out at `frame`, its image filling it.
    void setViewFrame(const QRectF& frame);

    // Where the text lies inside the bubble (the bubble's tail needs room on one side).
    QMarginsF textInsets() const { return textInsets_; }
    void setTextInsets(const QMarginsF& insets);

    uikit::ImageView* backgroundImageView() const { return backgroundImageView_; }
    // The text the copy menu copies: the selection, else the whole text (of the message whose
    // head is shown).
    QString textToCopy() const;

  protected:
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showImage(const uikit::Image& image);
    void showCopyMenu(const QPoint& at);

    uikit::ImageView* backgroundImageView_;
    uikit::Image normalImage_;
    uikit::Image selectImage_;
    QMarginsF textInsets_;
    QString messageText_;
};
