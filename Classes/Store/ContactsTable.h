/*
 * Gives typed access to one contact row: each getter and setter pair reads or writes the attribute
 * named the same through the base object's typed value readers and setValue. The names must match
 * ContactsTable.cpp's entity description, ContactRecord::of and DBManager's insert table letter
 * for letter. DBManager and the writers change rows through these setters or through setValue with
 * the same keys; nothing is saved until the context saves.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One user known to this account: a friend, a stranger who wrote, a black-listed user
// or the system account "10000". Identified by UserJid.
class ContactsTable : public coredata::ManagedObject {
  public:
    // Taken from StoreEntity so that fetches, inserts and the entity description share one name.
    static constexpr const char* EntityName = StoreEntity::Contacts;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString UserJid() const { return stringValue("UserJid"); }
    void setUserJid(const QString& value) { setValue("UserJid", value); }
    QString PhoneNumber() const { return stringValue("PhoneNumber"); }
    void setPhoneNumber(const QString& value) { setValue("PhoneNumber", value); }
    QString NickName() const { return stringValue("NickName"); }
    void setNickName(const QString& value) { setValue("NickName", value); }
    QString PhoneName() const { return stringValue("PhoneName"); }
    void setPhoneName(const QString& value) { setValue("PhoneName", value); }
    // Read by ContactRecord::shownNumber. DBManager sets it from the address-book check when it
    // makes a row, and ContactsWriter::showFullNumber sets it to true.
    bool FullDisplayPhone() const { return boolValue("FullDisplayPhone"); }
    void setFullDisplayPhone(bool value) { setValue("FullDisplayPhone", value); }
    QString Signature() const { return stringValue("Signature"); }
    void setSignature(const QString& value) { setValue("Signature", value); }
    QString Sex() const { return stringValue("Sex"); }
    void setSex(const QString& value) { setValue("Sex", value); }
    // The key is spelled this way in the store; ContactRecord::of reads the same spelling.
    QString Brithday() const { return stringValue("Brithday"); }
    void setBrithday(const QString& value) { setValue("Brithday", value); }
    QString City() const { return stringValue("City"); }
    void setCity(const QString& value) { setValue("City", value); }
    QString Email() const { return stringValue("Email"); }
    void setEmail(const QString& value) { setValue("Email", value); }
    QString TerminalModel() const { return stringValue("TerminalModel"); }
    void setTerminalModel(const QString& value) { setValue("TerminalModel", value); }
    qint64 SystemStype() const { return integerValue("SystemStype"); }
    void setSystemStype(qint64 value) { setValue("SystemStype", value); }
    QString Icon_URL() const { return stringValue("Icon_URL"); }
    void setIcon_URL(const QString& value) { setValue("Icon_URL", value); }
    QString PhoneIcon() const { return stringValue("PhoneIcon"); }
    void setPhoneIcon(const QString& value) { setValue("PhoneIcon", value); }
    bool IsFriends() const { return boolValue("IsFriends"); }
    void setIsFriends(bool value) { setValue("IsFriends", value); }
    bool InBlackList() const { return boolValue("InBlackList"); }
    void setInBlackList(bool value) { setValue("InBlackList", value); }
    // The values are ContactOnlineStatus codes; ConversationListWriter also stores 3 for the
    // stock-news account.
    qint64 OnlineStatus() const { return integerValue("OnlineStatus"); }
    void setOnlineStatus(qint64 value) { setValue("OnlineStatus", value); }
    // DBManager sets this to true each time it counts a message on the contact. It is set to false
    // by removeConversation for a friend and by cleanAllMessage.
    bool RecentContacts() const { return boolValue("RecentContacts"); }
    void setRecentContacts(bool value) { setValue("RecentContacts", value); }
    // countMessageOnContact adds one per message, and cleanAllMessage sets it back to 0.
    qint64 NewMessageCount() const { return integerValue("NewMessageCount"); }
    void setNewMessageCount(qint64 value) { setValue("NewMessageCount", value); }
    // Holds the list preview that DBManager::lastMessageText makes, or null when the type gives
    // none.
    QString LastMessage() const { return stringValue("LastMessage"); }
    void setLastMessage(const QString& value) { setValue("LastMessage", value); }
    // countMessageOnContact stamps it with the clock's time when it counts a message, not with the
    // message's send time.
    QDateTime LastTimeOnline() const { return dateValue("LastTimeOnline"); }
    void setLastTimeOnline(const QDateTime& value) { setValue("LastTimeOnline", value); }
    bool UserInfoStatus() const { return boolValue("UserInfoStatus"); }
    void setUserInfoStatus(bool value) { setValue("UserInfoStatus", value); }
    qint64 PrivacySettings() const { return integerValue("PrivacySettings"); }
    void setPrivacySettings(qint64 value) { setValue("PrivacySettings", value); }
    QDateTime CreateTime() const { return dateValue("CreateTime"); }
    void setCreateTime(const QDateTime& value) { setValue("CreateTime", value); }
    // Not in DBManager's insert table and not read by ContactRecord::of; these accessors are how
    // the shown code reaches it.
    QString curVersion() const { return stringValue("curVersion"); }
    void setCurVersion(const QString& value) { setValue("curVersion", value); }
    QString sectionIndex() const { return stringValue("sectionIndex"); }
    void setSectionIndex(const QString& value) { setValue("sectionIndex", value); }
};
