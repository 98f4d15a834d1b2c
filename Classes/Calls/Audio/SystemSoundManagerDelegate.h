#pragma once

// Told by SystemSoundManager that the dialling tone ran its whole time without an answer.
class SystemSoundManagerDelegate {
  public:
    virtual void revCallToneTimeout() = 0;

  protected:
    ~SystemSoundManagerDelegate() = default;
};
