/*
 * Builds the chat input bar. The constructor stacks the optional background and border images
 * first, then the growing text field and the two buttons over them, and only then hands the field
 * its delegate. The emoji button is wired here to switch the field's keyboard, while the more
 * button gets its action later through setInputMoreAction. makeForChatScreen supplies the images
 * and the frame that the chat screens use.
 */
#include "Classes/Chat/Input/TextInputView.h"

#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"

TextInputView::TextInputView(const QRectF& frame, HPGrowingTextViewDelegate* delegate,
                             uikit::ImageView* background, uikit::ImageView* border,
                             uikit::View* superview)
    : uikit::View(frame, superview) {
    for (uikit::ImageView* image : {background, border}) {
        if (image) {
            addSubview(image);
        }
    }
    // Its left edge and width (70, 198) match the border image that makeForChatScreen places, so
    // the field sits inside its border.
    textView_ = new HPGrowingTextView(QRectF(70, 5, 198, 34), this);
    textView_->setMinNumberOfLines(1);
    // Beyond three lines the field stops growing, so the bar's height stays bounded.
    textView_->setMaxNumberOfLines(3);
    textView_->setTag(TextViewTag);
    textView_->setFont(uikit::Font::systemFont(14));
    // Only now: the field settles its height above, and its delegate (the chat screen) is still
    // building its own parts around this bar.
    textView_->setDelegate(delegate);

    moreButton_ = new uikit::Button(QRectF(8, 4, 56, 37), this);
    moreButton_->setTag(MoreButtonTag);
    moreButton_->setImage(uikit::Image::named("chatting_morefuntion_bt_normal.png"));
    moreButton_->setImage(uikit::Image::named("chatting_morefuntion_bt_press.png"),
                          uikit::ControlStateHighlighted);
    // A flexible top margin keeps the button on the bar's bottom edge while the bar grows upwards
    // with its field.
    moreButton_->setAutoresizingMask(uikit::AutoresizingFlexibleTopMargin);

    emojiButton_ = new uikit::Button(QRectF(272, 2, 44, 43), this);
    emojiButton_->setTag(EmojiButtonTag);
    emojiButton_->setImage(uikit::Image::named("chatting_emotion_btn_normal.png"));
    emojiButton_->setAutoresizingMask(uikit::AutoresizingFlexibleTopMargin);
    // The emoji button's action lives in the bar itself, unlike the more button's, which its owner
    // supplies.
    emojiButton_->addAction(uikit::ControlEventTouchUpInside,
                            [this](uikit::Control*) { textView_->changeKeyBoard(); });
}

void TextInputView::setInputMoreAction(QObject* target, uikit::Control::Action action) {
    // Clears any target set before, so that a tap runs only the action given last and never two of
    // them.
    moreButton_->removeTarget(nullptr, uikit::ControlEventTouchUpInside);
    moreButton_->addTarget(target, uikit::ControlEventTouchUpInside, std::move(action));
}

void TextInputView::resignFirstResponder() {
    textView_->resignFirstResponder();
}

TextInputView* TextInputView::makeForChatScreen(HPGrowingTextViewDelegate* delegate,
                                                uikit::View* superview) {
    // Made stretchable so that it can be resized along with the bar; the flexible width and height
    // set below do that resizing.
    auto* background =
        new uikit::ImageView(uikit::Image::named("chatting_text_bg.png").stretchableImage(13, 22));
    background->setObjectName(QStringLiteral("inputBarBackground"));
    background->setFrame(QRectF(0, 0, 320, 44));
    // Both grow with the bar as its field takes more lines.
    background->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                    uikit::AutoresizingFlexibleHeight);
    auto* border =
        new uikit::ImageView(uikit::Image::named("chatting_text.png").stretchableImage(22, 22));
    border->setObjectName(QStringLiteral("inputFieldBorder"));
    border->setFrame(QRectF(70, 0, 198, 44));
    // Only its height follows the bar, because the field it frames keeps a fixed width.
    border->setAutoresizingMask(uikit::AutoresizingFlexibleHeight);
    // A y of 372 plus a height of 44 puts the bar's bottom at 416, the bottom of the chat screen's
    // view.
    auto* bar = new TextInputView(QRectF(0, 372, 320, 44), delegate, background, border, superview);
    bar->setTag(ChatScreenTag);
    // A flexible width and top margin keep the bar pinned to the bottom as its superview resizes.
    bar->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                             uikit::AutoresizingFlexibleTopMargin);
    return bar;
}
