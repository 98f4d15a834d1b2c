#pragma once

#include "platform/uikit/Button.h"

// The bubble of a voice clip: the clip's length at the far side and the speaker at the tail's
// side.
class VoiceBtn : public uikit::Button {
    Q_OBJECT

  public:
    explicit VoiceBtn(const QRectF& frame = {}, uikit::View* superview = nullptr);

    // Whether the clip is the own user's (the bubble's tail is then on the right).
    bool messageFrome() const { return messageFrome_; }
    void setMessageFrome(bool own);

  protected:
    void layoutSubviews() override;

  private:
    bool messageFrome_ = false;
};
