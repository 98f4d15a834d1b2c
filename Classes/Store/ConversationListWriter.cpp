/*
 * Makes the conversation list's changes through DBManager's main context, with each change guarded
 * and then saved. Writable rows come from rowForWriting. Removal chooses from the entity and the
 * friendship flag what is deleted; the message cleaning it calls saves on its own, before this
 * class's final save.
 */
#include "Classes/Store/ConversationListWriter.h"

#include <optional>

#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"

namespace {

// The OnlineStatus under which the stock-news account is always listed.
constexpr int kStockNewsOnlineStatus = 3;

}  // namespace

// Looks the account up by PhoneNumber and reuses the first row it finds, or inserts one with
// PhoneNumber and UserJid set to number + '@' + domain. A fetch error gives false without
// inserting. The insert saves once by itself; the friend, status, name and recent flags set
// afterwards need the second save.
bool ConversationListWriter::keepStockNewsAccount(const QString& number, const QString& domain,
                                                  const QString& name) {
    std::optional<coredata::ObjectList> found;
    std::optional<DBManager::Error> error;
    store_.findObjectsInEntityWithPredicate(
        StoreEntity::Contacts, coredata::Predicate::format("PhoneNumber == %@", {number}), found,
        error);
    if (error)
        return false;
    const coredata::ManagedObjectPtr row =
        found && !found->empty()
            ? found->front()
            : store_.insertNewRecodeToTable(
                  StoreEntity::Contacts,
                  {{"PhoneNumber", number}, {"UserJid", number + QLatin1Char('@') + domain}});
    if (!row)
        return false;
    row->setValue("IsFriends", true);
    row->setValue("OnlineStatus", kStockNewsOnlineStatus);
    row->setValue("NickName", name);
    row->setValue("PhoneName", name);
    row->setValue("RecentContacts", true);
    return save();
}

bool ConversationListWriter::setTopicRoomJid(const coredata::ConstObjectPtr& shown,
                                             const QString& roomJid) {
    const coredata::ManagedObjectPtr room = store_.rowForWriting(shown);
    // There is no entity check here, unlike ContactsWriter, so any live row accepts the RoomJid
    // value.
    if (!room || room->isDeleted())
        return false;
    room->setValue("RoomJid", roomJid);
    return save();
}

bool ConversationListWriter::removeConversation(const coredata::ConstObjectPtr& shown) {
    coredata::ManagedObjectContext* context = store_.objectContext();
    const coredata::ManagedObjectPtr row = store_.rowForWriting(shown);
    if (!row || row->isDeleted() || context == nullptr)
        return false;
    // A room row is deleted together with its messages, which are matched by RoomJid, and the
    // messages are cleaned only when the row has a RoomJid.
    if (row->entityName() == QLatin1String(StoreEntity::ChatRooms)) {
        const QString jid = row->value("RoomJid").toString();
        if (!jid.isEmpty())
            store_.cleanMessageWithPredicate(coredata::Predicate::format("RoomJid == %@", {jid}));
        context->deleteObject(row);
    } else if (row->value("IsFriends").toBool()) {
        row->setValue("RecentContacts", false);
    } else {
        // cleanMessageWithPredicate saves by itself, so the messages are already gone even when
        // the final save of the row's deletion fails.
        store_.cleanMessageWithPredicate(
            coredata::Predicate::format("UserJid == %@", {row->value("UserJid").toString()}));
        context->deleteObject(row);
    }
    return save();
}

// Returns false when no context can be opened, and otherwise returns the result of the context's
// save.
bool ConversationListWriter::save() {
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context != nullptr && context->save(nullptr);
}
