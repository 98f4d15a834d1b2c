/*
 * Changes ChatRooms rows through DBManager and the main-thread context. firstOf keeps only the
 * first match of a predicate and gives null on a failed or empty fetch. Each change ends in
 * save(), whose failure the methods report as false or null. roomRow hands out the same row as
 * roomRowForWriting, as a const pointer.
 */
#include "Classes/Store/RoomRowsWriter.h"

#include <optional>

#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"

namespace {

coredata::ManagedObjectPtr firstOf(DBManager& store, const coredata::Predicate& predicate) {
    std::optional<coredata::ObjectList> found;
    std::optional<DBManager::Error> error;
    store.findObjectsInEntityWithPredicate(StoreEntity::ChatRooms, predicate, found, error);
    // When several rows match, the fetch's order decides which one is returned.
    return found && !found->empty() ? found->front() : nullptr;
}

}  // namespace

coredata::ConstObjectPtr RoomRowsWriter::roomRow(const QString& roomJid) const {
    return roomRowForWriting(roomJid);
}

coredata::ManagedObjectPtr RoomRowsWriter::roomRowForWriting(const QString& roomJid) const {
    // An empty jid finds nothing instead of matching a row whose RoomJid is empty.
    if (roomJid.isEmpty())
        return nullptr;
    return firstOf(store_, coredata::Predicate::format("RoomJid == %@", {roomJid}));
}

coredata::ConstObjectPtr RoomRowsWriter::insertCreatedRoom(const QString& roomJid,
                                                           const QString& name,
                                                           const QString& members, int memberTotal,
                                                           const QString& lastMessage,
                                                           const QDateTime& when) {
    coredata::ManagedObjectPtr row =
        store_.insertNewRecodeToTable(StoreEntity::ChatRooms, {{"RoomJid", roomJid},
                                                               {"RoomName", name},
                                                               {"Members", members},
                                                               {"LastTimeOnline", when},
                                                               {"MemberTotal", memberTotal},
                                                               {"LastMessage", lastMessage}});
    // A null row and a failed save both give null.
    if (!row || !save())
        return nullptr;
    return row;
}

bool RoomRowsWriter::addInvitedMembers(const QString& roomJid, const QString& invited) {
    const coredata::ManagedObjectPtr row = roomRowForWriting(roomJid);
    if (!row)
        return false;
    // Prepends the invited numbers. Stored "B,C," with invited "A," becomes "A,B,C,". MemberTotal
    // is left unchanged.
    row->setValue("Members", invited + row->value("Members").toString());
    return save();
}

bool RoomRowsWriter::setServerMembers(const QString& roomJid, const QString& members,
                                      int memberTotal) {
    const coredata::ManagedObjectPtr row = roomRowForWriting(roomJid);
    if (!row)
        return false;
    row->setValue("Members", members);
    row->setValue("MemberTotal", memberTotal);
    return save();
}

coredata::ConstObjectPtr RoomRowsWriter::joinTopicRoom(int kind, const QString& roomJid,
                                                       const QString& title, const QString& icon,
                                                       bool* inserted) {
    // Topic rooms are found by roomType alone, so rejoining a kind reuses its first row. Only
    // RoomJid is rewritten; the row's title and icon are kept.
    coredata::ManagedObjectPtr row =
        firstOf(store_, coredata::Predicate::format("roomType == %@", {kind}));
    const bool isNew = !row;
    if (isNew) {
        row = store_.insertNewRecodeToTable(
            StoreEntity::ChatRooms,
            {{"RoomJid", roomJid}, {"RoomName", title}, {"Icon_URL", icon}});
        if (row)
            row->setValue("roomType", kind);
    } else {
        row->setValue("RoomJid", roomJid);
    }
    // `inserted` is written before the save, so it can be true while the method returns null.
    if (inserted != nullptr)
        *inserted = isNew;
    if (!row || !save())
        return nullptr;
    return row;
}

bool RoomRowsWriter::save() {
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context != nullptr && context->save(nullptr);
}
