#pragma once

#include "platform/uikit/View.h"

class DialPadViewDelegate;

// The twelve-key phone pad with the open-profile, call and delete keys below it: five rows of
// three keys of 106 x 65 points (320 x 325 in all). Each key is a button named "dialKey<tag>".
class DialPadView : public uikit::View {
    Q_OBJECT

  public:
    // Tags: 1-9 the digits, then these.
    enum Key { Star = 10, Zero = 11, Hash = 12, AddKey = 13, CallKey = 14, DeleteKey = 15 };
    static constexpr double KeyWidth = 106;
    static constexpr double KeyHeight = 65;

    explicit DialPadView(const QRectF& frame, uikit::View* superview = nullptr);

    // Not owned.
    void setDelegate(DialPadViewDelegate* delegate) { delegate_ = delegate; }
    // A key was pressed: the key click for the number keys, then the delegate.
    void buttonsPressed(int tag);

  private:
    DialPadViewDelegate* delegate_ = nullptr;
};
