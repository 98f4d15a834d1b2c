#pragma once

namespace uikit {

class AlertView;

// What an alert tells its delegate; every method is optional.
class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    // A button was pressed (the alert closes next).
    virtual void alertViewClickedButtonAtIndex(AlertView*, int) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView*, int) {}
    // The alert is off screen; it is deleted once control is back in the event loop.
    virtual void alertViewDidDismissWithButtonIndex(AlertView*, int) {}
};

}  // namespace uikit
