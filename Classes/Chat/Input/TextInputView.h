#pragma once

#include "platform/uikit/Control.h"
#include "platform/uikit/View.h"

class HPGrowingTextView;
class HPGrowingTextViewDelegate;
namespace uikit {
class Button;
class ImageView;
}  // namespace uikit

// The input bar at the bottom of the chat screens: a "more" button on the left, the growing
// text field (one to three lines) and an emoji button that switches the field's keyboard. The
// chat screens give it tag 200 and let it grow upwards with its field; the buttons keep to its
// bottom.
class TextInputView : public uikit::View {
    Q_OBJECT

  public:
    static constexpr int EmojiButtonTag = 10;
    static constexpr int MoreButtonTag = 11;
    static constexpr int TextViewTag = 12;

    // `background` and `border` are added as subviews, under the controls (either may be null);
    // `delegate` (not owned) is the text field's delegate, from the end of this constructor on.
    TextInputView(const QRectF& frame, HPGrowingTextViewDelegate* delegate,
                  uikit::ImageView* background, uikit::ImageView* border,
                  uikit::View* superview = nullptr);

    // The bar as the chat screens show it: 320x44 at the bottom of their 416-point view (tag
    // `ChatScreenTag`, following the bottom edge), over its stretched background and the
    // field's border.
    static TextInputView* makeForChatScreen(HPGrowingTextViewDelegate* delegate,
                                            uikit::View* superview);
    static constexpr int ChatScreenTag = 200;

    HPGrowingTextView* textView() const { return textView_; }
    uikit::Button* moreButton() const { return moreButton_; }
    uikit::Button* emojiButton() const { return emojiButton_; }

    // The more button's touch-up-inside calls `action` for `target` from now on, instead.
    void setInputMoreAction(QObject* target, uikit::Control::Action action);
    void resignFirstResponder();

  private:
    HPGrowingTextView* textView_;
    uikit::Button* moreButton_;
    uikit::Button* emojiButton_;
};
