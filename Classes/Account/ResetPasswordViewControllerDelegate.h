#pragma once

#include <QString>

// Told by the password screen when a new password is to be set for `user` (the settings
// screen then changes it on the server).
class ResetPasswordViewControllerDelegate {
  public:
    virtual void resetPassword(const QString& password, const QString& user, int result) = 0;

  protected:
    ~ResetPasswordViewControllerDelegate() = default;
};
