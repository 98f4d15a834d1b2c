#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One chat message, one-to-one or in a room.
class MessageTabel : public coredata::ManagedObject {
  public:
    static constexpr const char* EntityName = StoreEntity::Messages;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString UserJid() const { return stringValue("UserJid"); }
    void setUserJid(const QString& value) { setValue("UserJid", value); }
    QString RoomJid() const { return stringValue("RoomJid"); }
    void setRoomJid(const QString& value) { setValue("RoomJid", value); }
    bool FromChatRoom() const { return boolValue("FromChatRoom"); }
    void setFromChatRoom(bool value) { setValue("FromChatRoom", value); }
    bool MessageFrom() const { return boolValue("MessageFrom"); }
    void setMessageFrom(bool value) { setValue("MessageFrom", value); }
    qint64 MessageType() const { return integerValue("MessageType"); }
    void setMessageType(qint64 value) { setValue("MessageType", value); }
    qint64 MessageStatus() const { return integerValue("MessageStatus"); }
    // Moves the status on to `value` unless the message is further along already: a read
    // message never shows delivered again, a delivered one never only sent or failed, a
    // received picture never only previewed or failed. Waiting and failed are one step (a
    // resend makes a failed message wait again). False when the status stays.
    bool setMessageStatus(qint64 value);
    // Whether a message with the status `from` may take the status `to`.
    static bool statusMayMove(qint64 from, qint64 to);
    QString MessageText() const { return stringValue("MessageText"); }
    void setMessageText(const QString& value) { setValue("MessageText", value); }
    QDateTime SendTime() const { return dateValue("SendTime"); }
    void setSendTime(const QDateTime& value) { setValue("SendTime", value); }
    QString SendFilePath() const { return stringValue("SendFilePath"); }
    void setSendFilePath(const QString& value) { setValue("SendFilePath", value); }
    QString FileHashValue() const { return stringValue("FileHashValue"); }
    void setFileHashValue(const QString& value) { setValue("FileHashValue", value); }
    QString FileName() const { return stringValue("FileName"); }
    void setFileName(const QString& value) { setValue("FileName", value); }
    qint64 FileSize() const { return integerValue("FileSize"); }
    void setFileSize(qint64 value) { setValue("FileSize", value); }
    double UploadProgress() const { return doubleValue("UploadProgress"); }
    void setUploadProgress(double value) { setValue("UploadProgress", value); }
    bool isHistoryMsg() const { return boolValue("isHistoryMsg"); }
    void setIsHistoryMsg(bool value) { setValue("isHistoryMsg", value); }
    // The id a received text came under (it tells a text sent again from a new one).
    QString MessageId() const { return stringValue("MessageId"); }
    void setMessageId(const QString& value) { setValue("MessageId", value); }

    // Kept in memory only, never stored: more room history exists before this message.
    bool haveMore = false;
    // Kept in memory only, never stored: this is the last message of a history page.
    bool lastMsg = false;
};
