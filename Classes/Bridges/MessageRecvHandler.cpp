/*
 * Turns the core's one-to-one chat and transfer callbacks into posted dictionaries, built from
 * copies of the core's strings; most callbacks drop the event when a needed string is not filled.
 * Delivery reports, peer signals and transfer failures share postStatus. Received files are posted
 * by a callback that files_ runs either during addFile or addPicture or later, and a shared flag
 * tells that callback which of the two happened.
 */
#include "Classes/Bridges/MessageRecvHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/MessageNoticeCodes.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/ReceivedFileQueue.h"
#include "core/OfflineFileInfo.h"
#include "core/ReceivedFileInfo.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstring>
#include <memory>

using bridge::copy;
using bridge::insertFilled;
using bridge::isFilled;
using bridge::post;

namespace {

// Adds the three status fields to whatever the caller put in extra (Message, FileHash or
// FilePath); a caller key with one of these names would be replaced.
void postStatus(int status, const char* jid, QVariantMap extra) {
    extra.insert(NoteKey::StatusFrom, false);
    extra.insert(NoteKey::Status, status);
    extra.insert(NoteKey::Jid, copy(jid));
    post(HandleMessageStatusNotification, extra);
}

// The number written by `count` digits from `text`, or -1 when one of them is not a digit.
int digits(const char* text, int count) {
    // Builds the number left to right: "07" gives 0*10+7 = 7, while "7x" gives -1 at its second
    // character, which QDate or QTime then rejects as a month, day or time field.
    int number = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// A delivery stamp "yyyyMMdd'T'HH:mm:ss" in UTC; invalid when it does not parse. Read by hand: a
// backlog of stored texts each carries one, and Qt's parser of formats costs more per text than
// the rest of its way into the database.
QDateTime deliveryTime(const char* stamp) {
    // The offsets follow the format: eight date digits, 'T' at 8, hours at 9, minutes at 12 and
    // seconds at 15, split by ':' at 11 and 14, 17 characters in all.
    if (std::strlen(stamp) != 17 || stamp[8] != 'T' || stamp[11] != ':' || stamp[14] != ':')
        return {};
    const QDate date(digits(stamp, 4), digits(stamp + 4, 2), digits(stamp + 6, 2));
    const QTime time(digits(stamp + 9, 2), digits(stamp + 12, 2), digits(stamp + 15, 2));
    // Catches a -1 from digits in a month, day or time field, and out-of-range values such as
    // month 13 or minute 60.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, QTimeZone::utc());
}

// A file's notice, asking the store to confirm the file once stored when its notice `waited`.
QVariantMap withConfirmation(QVariantMap info, bool waited) {
    if (waited)
        info.insert(NoteKey::ConfirmFileWhenStored, true);
    return info;
}

QVariantMap offerFields(const OfflineFileInfo& offer) {
    return {{NoteKey::From, copy(offer.from)},
            {NoteKey::FileHash, copy(offer.hash)},
            {NoteKey::FileName, copy(offer.name)},
            {NoteKey::Time, copy(offer.time)},
            {NoteKey::Type, offer.kind},
            {NoteKey::FileSize, offer.size},
            {NoteKey::GroupId, offer.groupId},
            {NoteKey::GroupCount, offer.groupCount},
            {NoteKey::GroupIndex, offer.groupIndex}};
}

}  // namespace

// ownFiles_ is declared before files_, so it is built first and the reference binds to the queue
// it owns.
MessageRecvHandler::MessageRecvHandler()
    : ownFiles_(std::make_unique<ReceivedFileQueue>()), files_(*ownFiles_) {}

// ownFiles_ stays empty here, so the shared queue must outlive this handler.
MessageRecvHandler::MessageRecvHandler(ReceivedFileQueue& files) : files_(files) {}

MessageRecvHandler::~MessageRecvHandler() = default;

void MessageRecvHandler::OnMessage(const char* from, const char* text, const char* stamp) {
    OnMessageWithId(from, nullptr, text, stamp);
}

void MessageRecvHandler::OnMessageWithId(const char* from, const char* id, const char* text,
                                         const char* stamp) {
    // A message with no sender or no text is dropped without any notice.
    if (!isFilled(from) || !isFilled(text))
        return;
    QVariantMap info{{NoteKey::UserJid, copy(from)},
                     {NoteKey::MessageText, copy(text)},
                     {NoteKey::MessageType, ChatMessageTypeText}};
    insertFilled(info, NoteKey::MessageId, id);
    // A stamp that fails to parse only loses MessageTime; the message is still posted.
    if (isFilled(stamp)) {
        const QDateTime time = deliveryTime(stamp);
        if (time.isValid())
            info.insert(NoteKey::MessageTime, time);
    }
    post(HandleMessageNotification, info);
}

void MessageRecvHandler::OnMessageTaken(const char* to, const char* text) {
    if (isFilled(to) && isFilled(text))
        postStatus(ChatStatusEventTaken, to, {{NoteKey::Message, copy(text)}});
}

void MessageRecvHandler::OnMessageAcked(const char* to, const char* text) {
    if (isFilled(to) && isFilled(text))
        postStatus(ChatStatusEventAcknowledged, to, {{NoteKey::Message, copy(text)}});
}

void MessageRecvHandler::OnMessageSendFailed(const char* to, const char* text) {
    if (isFilled(to) && isFilled(text))
        postStatus(ChatStatusEventSendFailed, to, {{NoteKey::Message, copy(text)}});
}

// kind goes out unchanged as Status, since ChatStatusEvent's first six values are the core's
// signal numbers; a hash is added only when filled.
void MessageRecvHandler::OnMessageSignal(const char* from, int kind, const char* hash) {
    if (!isFilled(from))
        return;
    QVariantMap extra;
    insertFilled(extra, NoteKey::FileHash, hash);
    postStatus(kind, from, extra);
}

void MessageRecvHandler::OnNewFile(const char* from, const char* hash, int kind) {
    if (!isFilled(from) || !isFilled(hash))
        return;
    post(HaveNewFileNotification, {{NoteKey::FileFrom, false},
                                   {NoteKey::JID, copy(from)},
                                   {NoteKey::FileHash, copy(hash)},
                                   {NoteKey::Type, kind}});
}

// A null array, or a count of zero or less, posts nothing; each offer gets its own notice.
void MessageRecvHandler::OnFileOffers(const OfflineFileInfo* files, int count) {
    for (int i = 0; files != nullptr && i < count; ++i)
        post(HaveNewFileNotification, {{NoteKey::OfflineFile, offerFields(files[i])}});
}

// Same handling; the 0 or 1 result is not passed on.
void MessageRecvHandler::OnFileReceived(const ReceivedFileInfo* file) {
    OnFileReceivedUnconfirmed(file);
}

int MessageRecvHandler::OnFileReceivedUnconfirmed(const ReceivedFileInfo* file) {
    if (file == nullptr)
        return 0;
    // An image arrives first as its preview; the "os" value marks the original. What came as
    // the preview may be the whole picture (the service makes no previews): the chat shows one
    // made here from it, and the downloaded file goes along for the writer to tell.
    const bool original = file->kind == ChatMessageTypeImage && file->os < 1;
    QVariantMap info{{NoteKey::MessageType, file->kind}, {NoteKey::OrgiImgFile, original}};
    insertFilled(info, NoteKey::UserJid, file->from);
    insertFilled(info, NoteKey::FileHash, file->hash);
    if (file->kind == ChatMessageTypeVoice)
        insertFilled(info, NoteKey::VoiceEncodeFilePath, file->downloadedPath);
    // Known once the queue took the notice: whether it waits there, and goes out after this
    // call (or with the program killed meanwhile, never).
    const auto waited = std::make_shared<bool>(false);
    bool posted = false;
    // Only a non-original image with a path goes through addPicture, whose callback gets the path
    // to show as MessageText; anything else, an image with no path included, shows its own path
    // and has no OrgiImgPath.
    if (file->kind == ChatMessageTypeImage && !original && isFilled(file->path)) {
        info.insert(NoteKey::OrgiImgPath, copy(file->path));
        posted =
            files_.addPicture(copy(file->path), [info, waited](const QString& shownPath) mutable {
                info.insert(NoteKey::MessageText, shownPath);
                post(HandleMessageNotification, withConfirmation(info, *waited));
            });
    } else {
        insertFilled(info, NoteKey::MessageText, file->path);
        posted = files_.addFile(copy(file->path), [info, waited](const QString&) {
            post(HandleMessageNotification, withConfirmation(info, *waited));
        });
    }
    *waited = !posted;
    return posted ? 0 : 1;
}

// A nudge carries only the sender and the type, no text.
void MessageRecvHandler::OnVibrate(const char* from) {
    post(HandleMessageNotification,
         {{NoteKey::UserJid, copy(from)}, {NoteKey::MessageType, ChatMessageTypeVibration}});
}

void MessageRecvHandler::OnUiNotice(int /*zero*/, const char* /*body*/) {}

void MessageRecvHandler::OnFileSendProgress(const char* path, const char* hash, const char* jid,
                                            int sent, int size) {
    if (!isFilled(path) || !isFilled(hash) || !isFilled(jid))
        return;
    // ProgressType false marks an outgoing transfer; the receiving side posts true.
    post(HanldeFileProgressNotification, {{NoteKey::ProgressType, false},
                                          {NoteKey::JID, copy(jid)},
                                          {NoteKey::FilePath, copy(path)},
                                          {NoteKey::FileHash, copy(hash)},
                                          {NoteKey::SendSize, sent},
                                          {NoteKey::FileSize, size}});
}

void MessageRecvHandler::OnFileTransferCancelled(const char* path, const char* hash,
                                                 const char* jid) {
    if (isFilled(path) && isFilled(hash) && isFilled(jid))
        postStatus(ChatStatusEventUploadDropped, jid,
                   {{NoteKey::FilePath, copy(path)}, {NoteKey::FileHash, copy(hash)}});
}

// The sender is unused, so a receive report carries no JID and is matched by hash alone; received
// bytes travel under SendSize like a send's.
void MessageRecvHandler::OnFileReceiveProgress(const char* hash, const char* /*from*/, int received,
                                               int size) {
    if (!isFilled(hash))
        return;
    post(HanldeFileProgressNotification, {{NoteKey::ProgressType, true},
                                          {NoteKey::FileHash, copy(hash)},
                                          {NoteKey::SendSize, received},
                                          {NoteKey::FileSize, size}});
}

// The peer goes out as Jid and the file only by its hash.
void MessageRecvHandler::OnFileTransferFailed(const char* hash, const char* jid) {
    if (isFilled(hash) && isFilled(jid))
        postStatus(ChatStatusEventDownloadFailed, jid, {{NoteKey::FileHash, copy(hash)}});
}

void MessageRecvHandler::OnFileSendCancelled(const char* hash, const char* from) {
    if (isFilled(hash) && isFilled(from))
        postStatus(ChatStatusEventSenderCancelled, from, {{NoteKey::FileHash, copy(hash)}});
}
