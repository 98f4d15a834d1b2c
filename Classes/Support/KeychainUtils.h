#pragma once

#include <QString>

#include <optional>

// Generic passwords in the keychain stand-in, identified by user name (account) and service.
// Failures are reported through `error` as codes of ErrorDomain: MissingArgument, NoValue, or
// the keychain's own status.
class KeychainUtils {
  public:
    static constexpr const char* ErrorDomain = "KeychainUtilsErrorDomain";
    static constexpr int MissingArgument = -2000;
    static constexpr int NoValue = -1999;

    // The stored password, or null (with `error` set unless there simply is no item).
    static QString getPasswordForUsername(const QString& username, const QString& serviceName,
                                          std::optional<int>& error);
    // Stores a password; an existing different one is replaced only with `updateExisting`.
    static bool storeUsername(const QString& username, const QString& password,
                              const QString& serviceName, bool updateExisting,
                              std::optional<int>& error);
    // Removes the item.
    static bool deleteItemForUsername(const QString& username, const QString& serviceName,
                                      std::optional<int>& error);
};
