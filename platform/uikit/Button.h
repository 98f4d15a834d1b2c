#pragma once

#include "platform/uikit/Control.h"
#include "platform/uikit/Image.h"

#include <QMarginsF>

#include <map>

namespace uikit {

class ImageView;
class Label;

enum class ButtonType {
    Custom = 0,   // draws only what it is given
    RoundedRect,  // a white rounded panel with a blue title, blue while pressed
};

// A control showing a title, an image and a background image, each chosen by the control's
// state (a state without a value of its own shows the normal state's). The image and the title
// sit side by side in the content rectangle (the bounds less contentEdgeInsets), aligned by the
// content alignments; the image is placed as if that rectangle were inset by imageEdgeInsets,
// the title as if by titleEdgeInsets. While pressed, images are darkened
// unless a highlighted one is given.
class Button : public Control {
    Q_OBJECT

  public:
    explicit Button(const QRectF& frame = {}, View* superview = nullptr,
                    ButtonType type = ButtonType::Custom);
    // A new button of `type` with an empty frame.
    static Button* buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }

    void setTitle(const QString& title, unsigned state = ControlStateNormal);
    QString titleForState(unsigned state) const;
    void setTitleColor(const QColor& color, unsigned state = ControlStateNormal);
    QColor titleColorForState(unsigned state) const;
    void setTitleShadowColor(const QColor& color, unsigned state = ControlStateNormal);
    QColor titleShadowColorForState(unsigned state) const;
    void setImage(const Image& image, unsigned state = ControlStateNormal);
    Image imageForState(unsigned state) const;
    void setBackgroundImage(const Image& image, unsigned state = ControlStateNormal);
    Image backgroundImageForState(unsigned state) const;

    // What the button shows in its current state.
    QString currentTitle() const { return titleForState(state()); }
    QColor currentTitleColor() const { return titleColorForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and image view that show the title and image (for fonts, line breaks, ...).
    Label* titleLabel() const { return titleLabel_; }
    ImageView* imageView() const { return imageView_; }

    QMarginsF contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const QMarginsF& insets);
    QMarginsF titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const QMarginsF& insets);
    QMarginsF imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const QMarginsF& insets);
    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);

    // The layout rectangles, in bounds coordinates.
    QRectF backgroundRectForBounds(const QRectF& bounds) const;
    QRectF contentRectForBounds(const QRectF& bounds) const;
    QRectF titleRectForContentRect(const QRectF& contentRect) const;
    QRectF imageRectForContentRect(const QRectF& contentRect) const;

    // The size that shows the title and image whole, with the insets.
    QSizeF sizeThatFits(const QSizeF& size) const override;

  protected:
    void stateDidChange() override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    // Where the image and the title go when laid out side by side inside `area`.
    struct PairLayout {
        QRectF image;
        QRectF title;
    };
    PairLayout layoutPair(const QRectF& area) const;
    template <typename Value>
    static Value valueFor(const std::map<unsigned, Value>& values, unsigned state);
    QSizeF titleSize() const;
    QSizeF imageSize(const QRectF& contentRect) const;
    // The image as drawn in the current state: darkened while pressed, faded when disabled.
    Image adjusted(const Image& image, bool hasOwnForState) const;
    void refreshContent();
    void drawRoundedRect(QPainter& painter) const;

    ButtonType type_;
    std::map<unsigned, QString> titles_;
    std::map<unsigned, QColor> titleColors_;
    std::map<unsigned, QColor> titleShadowColors_;
    std::map<unsigned, Image> images_;
    std::map<unsigned, Image> backgroundImages_;
    Label* titleLabel_;
    ImageView* imageView_;
    QMarginsF contentInsets_;
    QMarginsF titleInsets_;
    QMarginsF imageInsets_;
    bool adjustsWhenHighlighted_ = true;
    bool adjustsWhenDisabled_ = true;
};

}  // namespace uikit
