#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one stored message, by value: a copy that changes nothing in the store.
struct MessageRecord {
    QString jid;      // the peer of a chat, the sender in a room
    QString roomJid;  // the room of a room's message
    bool fromRoom = false;
    bool own = false;   // sent from this device
    qint64 type = 0;    // ChatMessageType
    qint64 status = 0;  // ChatMessageStatus
    QString text;       // the text, or the path of the shown file
    QDateTime sendTime;
    QString filePath;
    QString fileHash;
    QString fileName;
    qint64 fileSize = 0;
    double uploadProgress = 0;
    bool fromHistory = false;
    QString messageId;

    // Reads a row of the messages' entity.
    static MessageRecord of(const coredata::ManagedObject& row);
    // The two fields lists read of every row, without the rest.
    static qint64 typeOf(const coredata::ManagedObject& row);
    static qint64 statusOf(const coredata::ManagedObject& row);
    // The send time as a writer takes it: null when the message has none.
    QVariant storedSendTime() const { return sendTime.isValid() ? QVariant(sendTime) : QVariant(); }
};
