#pragma once

#include <QByteArray>
#include <QString>

namespace security {

// Generic-password items kept in "Keychain.plist" in the documents folder, a file readable and
// writable by its owner only (mode 0600). An item is identified by service and account and
// holds a label and a value. Every operation returns a status: 0 on success, else one of the
// codes below. A keychain file that cannot be read is never written over: one that is no
// keychain is kept aside (see foundation::UnreadableFile) and the keychain starts empty; one that
// cannot be opened is left as it is and every operation fails (StorageError). Safe from any
// thread.
class Keychain {
  public:
    static constexpr int Success = 0;
    static constexpr int ItemNotFound = -25300;
    static constexpr int DuplicateItem = -25299;
    static constexpr int BadParameter = -50;
    static constexpr int StorageError = -36;

    // Looks an item up; copies its value into `value` when given.
    static int find(const QString& service, const QString& account, QByteArray* value = nullptr);
    // Adds a new item; DuplicateItem when one exists.
    static int add(const QString& service, const QString& account, const QString& label,
                   const QByteArray& value);
    // Replaces the label and value of an existing item.
    static int update(const QString& service, const QString& account, const QString& label,
                      const QByteArray& value);
    // Removes an item.
    static int remove(const QString& service, const QString& account);
    // The keychain file's path.
    static QString path();
};

}  // namespace security
