#pragma once

#include <QString>

// The identity of this installation. The identifier is a random value made on first use and
// kept in the keychain stand-in, so it is stable for one installation and differs between
// installations (never a value that every machine shares).
class IdentifierAddition {
  public:
    // The hardware address of the first non-loopback network interface as
    // "%02X:%02X:%02X:%02X:%02X:%02X", or null when there is none.
    static QString macaddress();
    // MD5 text of the installation identifier followed by the bundle identifier.
    static QString uniqueDeviceIdentifier();
    // MD5 text of the installation identifier alone.
    static QString uniqueGlobalDeviceIdentifier();
    // The installation identifier itself (made and stored on first use).
    static QString installationIdentifier();
};
