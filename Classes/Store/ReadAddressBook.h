#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Classes/Store/AddressBookEntry.h"
#include "Classes/Store/AddressBookWriter.h"
#include "Classes/Store/PrivateContext.h"

namespace addressbook {
class Person;
}
namespace coredata {
class PersistentStoreCoordinator;
}  // namespace coredata
class ReadAddressBookDelegate;

// Copies the mobile numbers of the phone's address book ("contacts.vcf") into the AddressBook
// rows, one row per number, on the thread that runs it (an operation queue's): new numbers get
// rows, numbers already stored keep theirs untouched, numbers gone lose theirs. Runs once.
//
//     auto reader = std::make_shared<ReadAddressBook>();
//     reader->setPersistentStoreCoordinator(store.persistentStoreCoordinator());
//     reader->setDelegate(screen);
//     queue.addOperation([reader] { reader->main(); });   // a foundation::OperationQueue
class ReadAddressBook {
  public:
    ReadAddressBook();
    ~ReadAddressBook();
    ReadAddressBook(const ReadAddressBook&) = delete;
    ReadAddressBook& operator=(const ReadAddressBook&) = delete;

    void setPersistentStoreCoordinator(
        std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator) {
        context_.setCoordinator(std::move(coordinator));
    }
    // Not owned; outlives the run.
    void setDelegate(ReadAddressBookDelegate* delegate) { delegate_ = delegate; }
    // How many new rows each save holds (0: one save of every row). Off the thread that made
    // the reader, each save waits (a moment at most) until the main thread has taken in the one
    // before, so the main thread never has more than one save to take in at a time.
    void setRowsPerSave(int rows) { rowsPerSave_ = rows; }

    // Reads the address book and stores its numbers, then tells the delegate. A store that
    // cannot be read, or cancel(), ends the run without telling the delegate.
    void main();
    // Stops a run at its next save (what was saved stays); from any thread. A screen that goes
    // away calls it before it waits for its queue.
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    // What the run did; none before it ended or when it found no usable store.
    const std::optional<AddressBookWriter::ImportResult>& result() const { return result_; }

    // The number as the rows hold it (its 11 digits) when `value` is a mobile number, else a
    // null text. Blanks, dashes, dots, slashes and brackets are ignored; a leading "+86" or
    // "0086" is the country code; any other character (a letter, another country's code) makes
    // it no mobile number.
    static QString cleanPhoneNumber(const QString& value);
    // The section of the alphabetical index a name files under: the upper-case initial of the
    // pinyin of a Chinese first character, a Latin letter in upper case, a digit as itself,
    // "#" for any other first character and for no name.
    static QString sectionIndexOfName(const QString& name);
    // One entry per mobile number of `people`, in the order the numbers first appear; a number
    // of two contacts belongs to the later one.
    static std::vector<AddressBookEntry> entriesOf(const std::vector<addressbook::Person>& people);

  private:
    // Only on the running thread, and only while main() runs.
    PrivateContext context_;
    ReadAddressBookDelegate* delegate_ = nullptr;
    int rowsPerSave_ = 250;
    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<bool> cancelled_{false};
    std::optional<AddressBookWriter::ImportResult> result_;
};
