#pragma once

#include <QString>

// What the signature editor hands back.
class SignatureControllerDelegate {
  public:
    virtual ~SignatureControllerDelegate() = default;

    // The accepted signature (empty when the user cleared it).
    virtual void saveSignature(const QString& /*text*/) {}
};
