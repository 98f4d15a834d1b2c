/*
 * Fills an OfflineFileInfo from the message row's sender, hash, name and size, and passes it to
 * the client's DownloadFile.
 */
#include "Classes/Chat/PictureDownload.h"

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageRecord.h"
#include "core/IXmppClient.h"
#include "core/OfflineFileInfo.h"

int downloadPictureOf(IXmppClient& client, const coredata::ConstObjectPtr& message,
                      int thumbnailFlag) {
    const MessageRecord record = MessageRecord::of(*message);
    // The byte arrays are held in locals because the struct stores only their constData pointers,
    // which must stay valid until DownloadFile returns.
    const QByteArray from = record.jid.toUtf8();
    const QByteArray hash = record.fileHash.toUtf8();
    const QByteArray name = record.fileName.toUtf8();
    OfflineFileInfo file;
    file.from = from.constData();
    file.hash = hash.constData();
    file.name = name.constData();
    file.kind = ChatMessageTypeImage;
    file.size = int(record.fileSize);
    return client.DownloadFile(&file, thumbnailFlag);
}
