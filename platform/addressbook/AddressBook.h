#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/addressbook/Person.h"

class QFileSystemWatcher;

namespace addressbook {

// The address book: the contacts of "contacts.vcf" in the documents folder, read when the book is
// made (none when the file is absent or unreadable). Each thread makes its own book.
class AddressBook {
  public:
    AddressBook();
    ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // The file the contacts are read from.
    static QString filePath();

    // Every contact, in the file's order.
    const std::vector<Person>& allPeople() const { return people_; }
    // The contact with `recordId`; none when there is no such contact.
    std::optional<Person> personWithRecordId(int recordId) const;
    // Reads the file again.
    void revert();

    // Calls `callback` on this thread's event loop whenever the file's content changes (written,
    // replaced, made or removed) after this call. Needs a running event loop.
    void registerExternalChangeCallback(std::function<void()> callback);

  private:
    void checkForChange();

    std::vector<Person> people_;
    QByteArray content_;
    std::vector<std::function<void()>> callbacks_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace addressbook
