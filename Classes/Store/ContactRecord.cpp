/*
 * Copies a contact row into a ContactRecord by reading and converting each stored attribute.
 * Several store names differ from the record's: IsFriends becomes isFriend, RecentContacts becomes
 * recentConversation, NewMessageCount becomes unreadCount, UserInfoStatus becomes infoFetched and
 * Brithday becomes birthday. The single-field readers let lists check one attribute of a row
 * without building the whole record, and shownNumber picks the form of the number to show.
 */
#include "Classes/Store/ContactRecord.h"

#include "Classes/Support/HandPhoneNumber.h"
#include "platform/coredata/ManagedObject.h"

ContactRecord ContactRecord::of(const coredata::ManagedObject& row) {
    return {.jid = row.value("UserJid").toString(),
            .phoneNumber = row.value("PhoneNumber").toString(),
            .nickName = row.value("NickName").toString(),
            .phoneName = row.value("PhoneName").toString(),
            .fullDisplayPhone = row.value("FullDisplayPhone").toBool(),
            .signature = row.value("Signature").toString(),
            .sex = row.value("Sex").toString(),
            .birthday = row.value("Brithday").toString(),
            .city = row.value("City").toString(),
            .email = row.value("Email").toString(),
            .terminalModel = row.value("TerminalModel").toString(),
            .systemType = row.value("SystemStype").toLongLong(),
            .iconPath = row.value("Icon_URL").toString(),
            .phoneIcon = row.value("PhoneIcon").toString(),
            .isFriend = row.value("IsFriends").toBool(),
            .inBlackList = row.value("InBlackList").toBool(),
            .onlineStatus = row.value("OnlineStatus").toLongLong(),
            .recentConversation = row.value("RecentContacts").toBool(),
            .unreadCount = row.value("NewMessageCount").toLongLong(),
            .lastMessage = row.value("LastMessage").toString(),
            .lastTimeOnline = row.value("LastTimeOnline").toDateTime(),
            .infoFetched = row.value("UserInfoStatus").toBool(),
            .privacySettings = row.value("PrivacySettings").toLongLong(),
            .createTime = row.value("CreateTime").toDateTime()};
}

// Reads the one attribute straight from the row, with the same key and conversion that of uses.
bool ContactRecord::inBlackListOf(const coredata::ManagedObject& row) {
    return row.value("InBlackList").toBool();
}

QString ContactRecord::phoneNumberOf(const coredata::ManagedObject& row) {
    return row.value("PhoneNumber").toString();
}

// When fullDisplayPhone is set, the stored number comes back as it is; otherwise it is the text
// HandPhoneNumber::setNumberDisplay makes of it. ContactsWriter::showFullNumber sets the flag, and
// so does DBManager when a new contact's number is in the address book.
QString ContactRecord::shownNumber() const {
    return fullDisplayPhone ? phoneNumber : HandPhoneNumber::setNumberDisplay(phoneNumber);
}
