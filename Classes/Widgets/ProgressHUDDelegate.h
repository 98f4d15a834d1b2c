#pragma once

// Told when a ProgressHUD has finished hiding.
class ProgressHUDDelegate {
  public:
    virtual void hudWasHidden() = 0;

  protected:
    ~ProgressHUDDelegate() = default;
};
