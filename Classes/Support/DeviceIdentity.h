#pragma once

#include <QString>

// The device identifier sent with SMS-code and password-recovery requests.
class DeviceIdentity {
  public:
    // `pushToken` when it is set (the desktop has none); else the keychain stand-in's item of
    // account "Kolvexa" and service "Mireval"; else a new UUID text, stored in that item.
    static QString identifier(const QString& pushToken);
};
