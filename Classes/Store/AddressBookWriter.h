#pragma once

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/Predicate.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "Classes/Store/AddressBookEntry.h"

class DBManager;

namespace coredata {
class ManagedObjectContext;
}

// Writes the AddressBook rows: the import of the phone's numbers and their photos (in a
// context of the importing thread), and the matching of those numbers against the friend list
// and the service's answers (in the main-thread context). Each operation saves what it changed.
// One writer is used on one thread only.
class AddressBookWriter {
  public:
    // What an import did.
    struct ImportResult {
        int inserted = 0;
        int kept = 0;     // numbers already stored, left as they were
        int deleted = 0;  // rows of numbers no longer in the address book, and repeated rows
        bool saved = true;
    };

    // Writes through the main-thread context of `store`.
    explicit AddressBookWriter(DBManager& store) : store_(&store) {}
    // Writes through `context` (a background context, used on its own thread).
    explicit AddressBookWriter(coredata::ManagedObjectContext& context) : context_(&context) {}

    // Makes the stored rows the numbers of `entries`: a number already stored keeps its row as
    // it is, a new number gets a row with RegisterStatus 0, and rows of other numbers (and any
    // second row of one number) go. Saves after every `rowsPerSave` inserted rows (0: once) and
    // at the end, so lists on other contexts fill as it goes; `afterSave` runs after each save
    // but the last, and stops the import there (what was saved stays) when it returns false.
    // None when the stored rows cannot be read (nothing is then changed) or the import stopped.
    std::optional<ImportResult> importEntries(const std::vector<AddressBookEntry>& entries,
                                              int rowsPerSave = 250,
                                              const std::function<bool()>& afterSave = {});
    // The rows whose contact photo has not been extracted yet.
    coredata::ObjectList rowsWaitingForIcon();
    // One extracted contact photo: the row and the path of its file.
    using Icon = std::pair<coredata::ManagedObjectPtr, QString>;
    // Records the extracted photos on their rows (which then no longer wait) and saves; false
    // when the save failed.
    bool recordIcons(const std::vector<Icon>& icons);

    // One step of the matching pass over `rows` (AddressBook rows) against `friends`
    // (ContactsTable rows of the friend list): a number of a friend is marked a friend at once
    // (and the friend's row takes the address-book name and shows its number in full); a row
    // marked a friend whose number has no friend any more becomes registered; the numbers still
    // not asked come back, each once, to be asked of the service. Saves when anything changed.
    QStringList matchRows(const coredata::ConstObjectList& rows,
                          const coredata::ConstObjectList& friends);
    // The service's answer for `phoneNumber`: its rows become registered or not registered.
    // Only a number that matchRows handed out and that has not been answered yet is taken; a
    // friend's row stays a friend. False when the answer was ignored.
    bool recordRegistration(const QString& phoneNumber, bool registered);
    // A friendship with `phoneNumber` began: its rows are marked a friend. False when there is
    // no such row or the save failed.
    bool markFriendship(const QString& phoneNumber);
    // The numbers handed out by matchRows and not answered yet.
    const QSet<QString>& numbersAsked() const { return asked_; }

  private:
    bool save();
    coredata::ManagedObjectContext* context() const;
    coredata::ObjectList rowsOf(const QString& phoneNumber);
    coredata::ObjectList entriesWhere(const coredata::Predicate& predicate);

    DBManager* store_ = nullptr;
    coredata::ManagedObjectContext* context_ = nullptr;
    QSet<QString> asked_;
};
