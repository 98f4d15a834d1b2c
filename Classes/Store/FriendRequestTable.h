/*
 * Declares the typed row of one received friend request. Each accessor reads or writes one
 * attribute under the same capitalised key that the entity description lists, so renaming a key on
 * one side alone breaks the other.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One friend request received.
class FriendRequestTable : public coredata::ManagedObject {
  public:
    static constexpr const char* EntityName = StoreEntity::FriendRequests;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString RequesterJid() const { return stringValue("RequesterJid"); }
    void setRequesterJid(const QString& value) { setValue("RequesterJid", value); }
    QString NickName() const { return stringValue("NickName"); }
    void setNickName(const QString& value) { setValue("NickName", value); }
    QString RequestMsg() const { return stringValue("RequestMsg"); }
    void setRequestMsg(const QString& value) { setValue("RequestMsg", value); }
    // Takes one of the FriendRequestStatus values; the setter stores any integer without checking
    // it.
    qint64 Status() const { return integerValue("Status"); }
    void setStatus(qint64 value) { setValue("Status", value); }
};
