#include "Classes/Chat/PictureDownload.h"

#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "core/IXmppClient.h"
#include "core/OfflineFileInfo.h"

int downloadPictureOf(IXmppClient& client, const coredata::ManagedObjectPtr& message,
                      int thumbnailFlag) {
    const QByteArray from = chatrow::text(message, "UserJid").toUtf8();
    const QByteArray hash = chatrow::text(message, "FileHashValue").toUtf8();
    const QByteArray name = chatrow::text(message, "FileName").toUtf8();
    OfflineFileInfo file;
    file.from = from.constData();
    file.hash = hash.constData();
    file.name = name.constData();
    file.kind = ChatMessageTypeImage;
    file.size = int(chatrow::number(message, "FileSize"));
    return client.DownloadFile(&file, thumbnailFlag);
}
