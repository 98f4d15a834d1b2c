#pragma once

#include <QString>

// Receives the code the user typed for the number being bound.
class AuthCodeDelegate {
  public:
    virtual void bindingTheNumber(const QString& phone, const QString& authCode) = 0;

  protected:
    ~AuthCodeDelegate() = default;
};
