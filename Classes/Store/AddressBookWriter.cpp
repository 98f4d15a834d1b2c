/*
 * Writes AddressBook rows through a context it was given, or else through the store's main-thread
 * context. importEntries makes the stored numbers match the imported entries. matchRows compares
 * rows with friend rows and hands out numbers still to be asked, and it remembers them in asked_.
 * recordRegistration and markFriendship take numbers back out of asked_. Each path ends with
 * save(), which does nothing when the context has no changes.
 */
#include "Classes/Store/AddressBookWriter.h"

#include "platform/coredata/ManagedObjectContext.h"

#include <QHash>

#include <memory>

#include "Classes/Store/AddressBook.h"
#include "Classes/Store/AddressBookRegisterStatus.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"

using coredata::ManagedObjectPtr;
using coredata::ObjectList;
using coredata::Predicate;

namespace {

// Returns null for a null row, a deleted row or a row of another entity, so callers can skip it;
// the entity check is what makes the cast sound.
std::shared_ptr<AddressBook> entryOf(const ManagedObjectPtr& row) {
    if (row == nullptr || row->isDeleted() ||
        row->entityName() != QLatin1String(AddressBook::EntityName))
        return nullptr;
    return std::static_pointer_cast<AddressBook>(row);
}

// An empty string is stored as a null value, not as an empty text.
QVariant textOrNone(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace

// A context given to the constructor wins; the store is used only when no context was given.
coredata::ManagedObjectContext* AddressBookWriter::context() const {
    return context_ != nullptr ? context_ : store_->objectContext();
}

// With no context the result is false; with nothing changed it is true and nothing is written. The
// error detail is discarded.
bool AddressBookWriter::save() {
    coredata::ManagedObjectContext* target = context();
    if (target == nullptr)
        return false;
    if (!target->hasChanges())
        return true;
    coredata::Error ignored;
    return target->save(&ignored);
}

std::optional<AddressBookWriter::ImportResult> AddressBookWriter::importEntries(
    const std::vector<AddressBookEntry>& entries, int rowsPerSave,
    const std::function<bool()>& afterSave) {
    coredata::ManagedObjectContext* target = context();
    if (target == nullptr)
        return std::nullopt;
    coredata::Error error;
    const auto stored = target->executeFetchRequest(
        coredata::FetchRequest{AddressBook::EntityName, {}, {}}, &error);
    // A failed fetch returns before any row is deleted, so the store is left unchanged.
    if (!stored)
        return std::nullopt;

    QSet<QString> wanted;
    wanted.reserve(static_cast<qsizetype>(entries.size()));
    for (const AddressBookEntry& entry : entries)
        wanted.insert(entry.phoneNumber);
    ImportResult result;
    QSet<QString> present;
    // The first stored row of each wanted number is kept, and later repeats and unwanted numbers
    // are deleted. Stored A, A, B against entries A, C gives kept 1 and deleted 2, and C is then
    // inserted.
    for (const ManagedObjectPtr& row : *stored) {
        const QString number = row->value("PhoneNumber").toString();
        if (wanted.contains(number) && !present.contains(number)) {
            present.insert(number);
            ++result.kept;
        } else {
            target->deleteObject(row);
            ++result.deleted;
        }
    }
    int sinceSave = 0;
    for (const AddressBookEntry& entry : entries) {
        // Empty numbers are skipped, and adding each number to present inserts a number repeated
        // in entries only once.
        if (entry.phoneNumber.isEmpty() || present.contains(entry.phoneNumber))
            continue;
        present.insert(entry.phoneNumber);
        auto row =
            std::static_pointer_cast<AddressBook>(target->insertNewObject(AddressBook::EntityName));
        row->setRecordID(entry.recordId);
        row->setHaveIcon(entry.haveIcon);
        row->setValue("Name", textOrNone(entry.name));
        row->setPhoneNumber(entry.phoneNumber);
        row->setRegisterStatus(AddressBookNotAsked);
        row->setValue("sectionIndex", textOrNone(entry.sectionIndex));
        ++result.inserted;
        // A rowsPerSave of 0 or less leaves only the final save. With 250, saves follow the 250th,
        // 500th and later inserts. Once a save fails, saved stays false.
        if (rowsPerSave > 0 && ++sinceSave >= rowsPerSave) {
            result.saved = save() && result.saved;
            sinceSave = 0;
            if (afterSave && !afterSave())
                return std::nullopt;
        }
    }
    // When no intermediate save ran, this save also carries the deletions.
    result.saved = save() && result.saved;
    return result;
}

ObjectList AddressBookWriter::rowsWaitingForIcon() {
    return entriesWhere(Predicate::format("HaveIcon==%@", {true}));
}

// Rows that are not live AddressBook rows are skipped; clearing HaveIcon takes a row out of
// rowsWaitingForIcon.
bool AddressBookWriter::recordIcons(const std::vector<Icon>& icons) {
    for (const auto& [row, iconPath] : icons) {
        if (auto entry = entryOf(row)) {
            entry->setIconPath(iconPath);
            entry->setHaveIcon(false);
        }
    }
    return save();
}

QStringList AddressBookWriter::matchRows(const coredata::ConstObjectList& rows,
                                         const coredata::ConstObjectList& friends) {
    coredata::ManagedObjectContext* target = context();
    if (target == nullptr)
        return {};
    // QHash::insert replaces an earlier entry, so when two friends share a number the later row
    // wins; friends without a number are left out.
    QHash<QString, std::shared_ptr<ContactsTable>> friendByNumber;
    for (const ManagedObjectPtr& row : target->objectsForWriting(friends)) {
        if (row == nullptr || row->isDeleted() ||
            row->entityName() != QLatin1String(ContactsTable::EntityName))
            continue;
        auto contact = std::static_pointer_cast<ContactsTable>(row);
        if (!contact->PhoneNumber().isEmpty())
            friendByNumber.insert(contact->PhoneNumber(), contact);
    }
    QStringList toAsk;
    bool changed = false;
    for (const ManagedObjectPtr& row : target->objectsForWriting(rows)) {
        auto entry = entryOf(row);
        if (entry == nullptr)
            continue;
        const QString number = entry->PhoneNumber();
        const auto found = friendByNumber.constFind(number);
        // The name and full display are written only when the row first becomes a friend. The
        // number is dropped from asked_ because no answer is needed any more.
        if (found != friendByNumber.constEnd()) {
            if (entry->RegisterStatus() != AddressBookFriend) {
                if (!entry->Name().isEmpty())
                    found.value()->setPhoneName(entry->Name());
                found.value()->setFullDisplayPhone(true);
                entry->setRegisterStatus(AddressBookFriend);
                changed = true;
            }
            asked_.remove(number);
        } else if (entry->RegisterStatus() == AddressBookFriend) {
            entry->setRegisterStatus(AddressBookRegistered);
            changed = true;
        } else if (entry->RegisterStatus() == AddressBookNotAsked && !number.isEmpty() &&
                   !asked_.contains(number)) {
            asked_.insert(number);
            toAsk.append(number);
        }
    }
    // The save result is not reported; the list of numbers is returned either way.
    if (changed)
        save();
    return toAsk;
}

ObjectList AddressBookWriter::rowsOf(const QString& phoneNumber) {
    return entriesWhere(Predicate::format("PhoneNumber == %@", {phoneNumber}));
}

ObjectList AddressBookWriter::entriesWhere(const Predicate& predicate) {
    coredata::ManagedObjectContext* target = context();
    if (target == nullptr)
        return {};
    coredata::Error error;
    auto rows = target->executeFetchRequest(
        coredata::FetchRequest{AddressBook::EntityName, predicate, {}}, &error);
    return rows ? std::move(*rows) : ObjectList{};
}

bool AddressBookWriter::recordRegistration(const QString& phoneNumber, bool registered) {
    // An answer for a number not handed out, or one already answered, changes nothing and returns
    // false.
    if (!asked_.remove(phoneNumber))
        return false;
    bool changed = false;
    for (const ManagedObjectPtr& row : rowsOf(phoneNumber)) {
        auto entry = entryOf(row);
        if (entry == nullptr || entry->RegisterStatus() == AddressBookFriend)
            continue;
        entry->setRegisterStatus(registered ? AddressBookRegistered : AddressBookNotRegistered);
        changed = true;
    }
    if (changed)
        save();
    return true;
}

bool AddressBookWriter::markFriendship(const QString& phoneNumber) {
    // An empty number matches no rows, so the result is false, but asked_ is still cleared for it.
    const ObjectList rows = phoneNumber.isEmpty() ? ObjectList{} : rowsOf(phoneNumber);
    for (const ManagedObjectPtr& row : rows) {
        if (auto entry = entryOf(row))
            entry->setRegisterStatus(AddressBookFriend);
    }
    asked_.remove(phoneNumber);
    // Short-circuit order: save runs only when some row was found.
    return !rows.empty() && save();
}
