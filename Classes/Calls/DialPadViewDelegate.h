#pragma once

// Told of each key pressed on a DialPadView, by its tag (see DialPadView::Key).
class DialPadViewDelegate {
  public:
    virtual void dialPadViewNumbersDidPressed(int tag) = 0;

  protected:
    ~DialPadViewDelegate() = default;
};
