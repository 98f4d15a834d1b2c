/*
 * Stores call history through the store's main-thread context, saving at once after each insert or
 * delete. It also reads what the contact tables know about a number by looking up Contacts and
 * AddressBook rows by phone number.
 */
#include "Classes/Store/CallHistoryWriter.h"

#include "Classes/Store/AddressBook.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/RecentCallsTable.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"

namespace {

// A fetch error is discarded; no result gives an empty list.
coredata::ObjectList rowsFor(DBManager& store, const QString& entity, const QString& number) {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    store.findObjectsInEntityWithPredicate(
        entity, coredata::Predicate::format("SELF.PhoneNumber = %@", {number}), rows, error);
    return rows.value_or(coredata::ObjectList{});
}

}  // namespace

// Empty names, empty icon paths and an invalid start time are left unset, so those attributes keep
// the row's defaults.
bool CallHistoryWriter::recordCall(const Call& call) {
    coredata::ManagedObjectContext* context = store_.objectContext();
    if (context == nullptr)
        return false;
    auto row = std::static_pointer_cast<RecentCallsTable>(
        context->insertNewObject(RecentCallsTable::EntityName));
    if (!row)
        return false;
    row->setPhoneNumber(call.phoneNumber);
    if (!call.contactName.isEmpty())
        row->setContactName(call.contactName);
    if (!call.iconURL.isEmpty())
        row->setIconURL(call.iconURL);
    row->setStatus(call.status);
    if (call.startTime.isValid())
        row->setStartTime(call.startTime);
    row->setCallDuration(call.callDuration);
    return context->save(nullptr);
}

// An empty number records nothing. The row is stored as NotConnected, and without startTime the
// call's time stays invalid and is not set.
bool CallHistoryWriter::recordMissedCall(const QString& number,
                                         const std::optional<QDateTime>& startTime) {
    if (number.isEmpty())
        return false;
    Call call;
    call.phoneNumber = number;
    call.status = NotConnected;
    if (startTime)
        call.startTime = *startTime;
    return recordCall(call);
}

// The shown row is mapped to its writable row, and rows of any other entity are refused.
bool CallHistoryWriter::removeCall(const coredata::ConstObjectPtr& shown) {
    coredata::ManagedObjectContext* context = store_.objectContext();
    const coredata::ManagedObjectPtr row = store_.rowForWriting(shown);
    if (context == nullptr || !row || row->entityName() != RecentCallsTable::EntityName)
        return false;
    context->deleteObject(row);
    return context->save(nullptr);
}

// An empty number returns a Peer with both flags false. When several rows match, only the first of
// each table is used.
CallHistoryWriter::Peer CallHistoryWriter::peerFor(const QString& number) const {
    Peer peer;
    if (number.isEmpty())
        return peer;
    const coredata::ObjectList contacts = rowsFor(store_, StoreEntity::Contacts, number);
    if (!contacts.empty()) {
        const auto contact = std::static_pointer_cast<ContactsTable>(contacts.front());
        peer.inContacts = true;
        peer.nickName = contact->NickName();
        peer.iconURL = contact->Icon_URL();
        peer.city = contact->City();
        peer.curVersion = contact->curVersion();
    }
    const coredata::ObjectList book = rowsFor(store_, AddressBook::EntityName, number);
    if (!book.empty()) {
        const auto entry = std::static_pointer_cast<AddressBook>(book.front());
        peer.inAddressBook = true;
        peer.addressBookName = entry->Name();
        peer.addressBookPhone = entry->PhoneNumber();
        peer.addressBookIcon = entry->IconPath();
    }
    return peer;
}
