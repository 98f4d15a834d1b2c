#pragma once

#include <QString>

#include <functional>

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// The one-line banner of the user's city room on the people wall: the room's newest message in
// a bubble that slides out upwards and back in from below with each new one, and a tap that
// opens the room. Main thread only.
class CityChatPreview : public uikit::View {
    Q_OBJECT

  public:
    static constexpr double kSlideOutSeconds = 0.2;
    static constexpr double kSlideInSeconds = 0.4;

    explicit CityChatPreview(const QRectF& frame, uikit::View* superview = nullptr);

    // The text shown, or about to be shown once the bubble has slid back in.
    const QString& msgStr() const { return msgStr_; }
    // Shows `text`: at once the first time, else after the bubble slid out and back in.
    void setMsgStr(const QString& text);
    void setTextBGImage(const uikit::Image& image);
    void setSelectImage(const uikit::Image& image);
    // What a touch that ends inside the banner does (the people wall opens the city room).
    void setTouchAction(std::function<void()> action) { touchAction_ = std::move(action); }

    uikit::ImageView* bubble() const { return bubble_; }
    uikit::Label* msgPreview() const { return msgPreview_; }
    bool isSelect() const { return isSelect_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void buildBubble();
    void slideIn();

    QString msgStr_;
    bool hasText_ = false;
    bool isSelect_ = false;
    uikit::Image textBGImage_;
    uikit::Image selectImage_;
    std::function<void()> touchAction_;
    uikit::ImageView* background_ = nullptr;
    uikit::ImageView* bubble_ = nullptr;
    uikit::Label* msgPreview_ = nullptr;
};
