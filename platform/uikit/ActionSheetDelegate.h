#pragma once

namespace uikit {

class ActionSheet;

// What an action sheet tells its delegate; every method is optional.
class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    // A button was pressed (the sheet closes next).
    virtual void actionSheetClickedButtonAtIndex(ActionSheet*, int) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet*, int) {}
    // The sheet is off screen; it is deleted once control is back in the event loop.
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet*, int) {}
};

}  // namespace uikit
