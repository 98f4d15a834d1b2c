/*
 * Imports the address book's mobile numbers. main() reads every person, entriesOf normalises each
 * number with cleanPhoneNumber and merges repeats into one entry, and AddressBookWriter stores the
 * entries through the reader's private context in saves of rowsPerSave_ rows. The callback given
 * to the writer returns false once cancelled. Off the owner's thread, it first waits briefly for
 * the main queue. The context is released, and on cancel the result is cleared, before the
 * delegate is told.
 */
#include "Classes/Store/ReadAddressBook.h"

#include <QHash>

#include <chrono>
#include <future>

#include "Classes/Store/ReadAddressBookDelegate.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/PinyinFirstLetter.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// How long a save waits for the main thread to take in the one before: long enough for a busy
// frame, short enough that a main thread that does not drain its queue only slows the import.
constexpr auto kMainThreadWait = std::chrono::milliseconds(250);

// The posted task shares ownership of the promise, so the promise stays valid if the wait times
// out and this function returns first. A timeout just returns, so a stuck main thread costs at
// most 250 ms per save.
void waitForMainThread() {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    foundation::MainQueue::post([taken] { taken->set_value(); });
    done.wait_for(kMainThreadWait);
}

bool isSeparator(QChar character) {
    return character.isSpace() || character == u'-' || character == u'(' || character == u')' ||
           character == u'.' || character == u'/';
}

}  // namespace

ReadAddressBook::ReadAddressBook() = default;
ReadAddressBook::~ReadAddressBook() = default;

// Example: "+86 138-0000-0000" is trimmed. The '+' at index 0 is skipped, as are the blanks and
// dashes, leaving "8613800000000". It starts with '+' and "86", so "13800000000" goes to
// checkPhoneNumber. A '+' elsewhere, or a letter, returns a null text at once.
QString ReadAddressBook::cleanPhoneNumber(const QString& value) {
    const QString text = value.trimmed();
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character >= u'0' && character <= u'9')
            digits.append(character);
        else if (character == u'+' && i == 0)
            continue;
        else if (!isSeparator(character))
            return {};
    }
    if (text.startsWith(u'+')) {
        if (!digits.startsWith(QLatin1String("86")))
            return {};
        digits.remove(0, 2);
    } else if (digits.size() == 15 && digits.startsWith(QLatin1String("0086"))) {
        digits.remove(0, 4);
    }
    // Failure yields a null QString, which entriesOf tests with isNull.
    return HandPhoneNumber::checkPhoneNumber(digits) ? digits : QString();
}

QString ReadAddressBook::sectionIndexOfName(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("#");
    // Only the first UTF-16 unit is looked up, and the result is upper-cased, so lower-case
    // initials file with upper-case ones.
    return QString(QChar(PinyinFirstLetter(name.at(0).unicode()))).toUpper();
}

std::vector<AddressBookEntry> ReadAddressBook::entriesOf(
    const std::vector<addressbook::Person>& people) {
    std::vector<AddressBookEntry> entries;
    QHash<QString, size_t> positions;
    // positions maps each number to its entry's index. A number seen again overwrites that entry's
    // name, record id, icon flag and section, so the later person wins while the entry keeps its
    // first position. Example: A and then B both list 13800000000, giving one entry at A's place
    // with B's name.
    for (const addressbook::Person& person : people) {
        for (const QString& value : person.phoneNumbers()) {
            const QString number = cleanPhoneNumber(value);
            if (number.isNull())
                continue;
            const auto found = positions.constFind(number);
            size_t position = entries.size();
            if (found == positions.constEnd()) {
                positions.insert(number, position);
                entries.emplace_back();
            } else {
                position = found.value();
            }
            AddressBookEntry& entry = entries[position];
            entry.phoneNumber = number;
            entry.name = person.compositeName();
            entry.recordId = person.recordId();
            entry.haveIcon = person.hasImageData();
            entry.sectionIndex = sectionIndexOfName(person.compositeName());
        }
    }
    return entries;
}

void ReadAddressBook::main() {
    // Cancelled before the start: no context is made, nothing is stored, and the result stays
    // empty.
    coredata::ManagedObjectContext* context = cancelled_ ? nullptr : context_.get();
    if (context == nullptr)
        return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    foundation::NotificationCenter::Token observer = 0;
    if (delegate_ != nullptr) {
        // The observer is registered for this context only, so the delegate hears just this run's
        // saves. It is removed before the context is dropped.
        observer =
            center.addObserver(coredata::ManagedObjectContext::DidSaveNotification, context,
                               [delegate = delegate_](const foundation::Notification& notice) {
                                   delegate->personDidSave(notice);
                               });
    }
    const addressbook::AddressBook book;
    AddressBookWriter writer(*context);
    // owner_ is the thread that built the reader. A run on that thread never waits for the main
    // queue.
    const bool paced = std::this_thread::get_id() != owner_;
    result_ = writer.importEntries(entriesOf(book.allPeople()), rowsPerSave_, [this, paced] {
        if (paced && !cancelled_)
            waitForMainThread();
        return !cancelled_;
    });
    if (observer != 0)
        center.removeObserver(observer);
    // Released here on the running thread, because a context stays on the thread that made it.
    context_.reset();
    // A cancelled run clears its result even when rows were saved, so it never calls
    // readPersonDidFinish.
    if (cancelled_)
        result_.reset();
    if (result_ && delegate_ != nullptr)
        delegate_->readPersonDidFinish();
}
