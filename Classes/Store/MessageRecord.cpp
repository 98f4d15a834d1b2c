/*
 * Copies one stored message row into a MessageRecord by value, reading each field by its key with
 * QVariant's conversions, so a key that is null or absent gives the type's default: an empty
 * string, 0, false or an invalid time. typeOf and statusOf read just those two keys.
 */
#include "Classes/Store/MessageRecord.h"

#include "platform/coredata/ManagedObject.h"

qint64 MessageRecord::typeOf(const coredata::ManagedObject& row) {
    // Same key and conversion as of(), so a list and a full read agree on a row's type.
    return row.value("MessageType").toLongLong();
}

qint64 MessageRecord::statusOf(const coredata::ManagedObject& row) {
    return row.value("MessageStatus").toLongLong();
}

MessageRecord MessageRecord::of(const coredata::ManagedObject& row) {
    return {.jid = row.value("UserJid").toString(),
            .roomJid = row.value("RoomJid").toString(),
            .fromRoom = row.value("FromChatRoom").toBool(),
            .own = row.value("MessageFrom").toBool(),
            .type = row.value("MessageType").toLongLong(),
            .status = row.value("MessageStatus").toLongLong(),
            .text = row.value("MessageText").toString(),
            .sendTime = row.value("SendTime").toDateTime(),
            .filePath = row.value("SendFilePath").toString(),
            .fileHash = row.value("FileHashValue").toString(),
            .fileName = row.value("FileName").toString(),
            .fileSize = row.value("FileSize").toLongLong(),
            .uploadProgress = row.value("UploadProgress").toDouble(),
            .fromHistory = row.value("isHistoryMsg").toBool(),
            .messageId = row.value("MessageId").toString()};
}
