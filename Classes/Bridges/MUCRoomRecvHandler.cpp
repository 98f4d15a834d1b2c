/*
 * Turns the core's chat-room callbacks into notifications, most of them
 * HandlerChatRoomMessageNotification tagged with a RoomNotifType. The server time becomes a call
 * on the room delegate instead. A received file is posted as a room message only when the shared
 * file queue calls back with the path to show. Callbacks that lack their required texts are
 * dropped without a post, and every text is copied into a QString.
 */
#include "Classes/Bridges/MUCRoomRecvHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/MessageNoticeCodes.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/ReceivedFileQueue.h"
#include "core/ReceivedFileInfo.h"
#include "core/RoomInfoRecord.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>

using bridge::copy;
using bridge::copyList;
using bridge::insertFilled;
using bridge::isFilled;
using bridge::post;

namespace {

// Takes the map by value, so the type can be added without touching the caller's map.
void postRoom(MUCRoomRecvHandler::RoomNotifType type, QVariantMap info) {
    info.insert(NoteKey::NotifType, type);
    post(HandlerChatRoomMessageNotification, info);
}

// "IsHistoryMsg" is set by the presence of a time text; "MsgTime" only when it parses
// ("yyyy-MM-dd HH:mm:ss", local time).
void insertHistoryFields(QVariantMap& info, const char* time, int lastOfPage, int moreHistory) {
    // A time text that fails to parse still marks the message as history but adds no MsgTime.
    // Without a time text, IsHistoryMsg is false and MsgTime is absent. The two page flags become
    // true for any non-zero value.
    if (isFilled(time)) {
        const QDateTime parsed =
            QDateTime::fromString(copy(time), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (parsed.isValid())
            info.insert(NoteKey::MsgTime, parsed);
    }
    info.insert(NoteKey::IsHistoryMsg, isFilled(time));
    info.insert(NoteKey::QueriedLastMsg, lastOfPage != 0);
    info.insert(NoteKey::MoreHistoryMsg, moreHistory != 0);
}

}  // namespace

// Without a shared queue, the handler makes and owns a queue of its own, and files_ refers to it.
MUCRoomRecvHandler::MUCRoomRecvHandler()
    : ownFiles_(std::make_unique<ReceivedFileQueue>()), files_(*ownFiles_) {}

// The shared queue is held by reference, so it must outlive the handler.
MUCRoomRecvHandler::MUCRoomRecvHandler(ReceivedFileQueue& files) : files_(files) {}

MUCRoomRecvHandler::~MUCRoomRecvHandler() = default;

void MUCRoomRecvHandler::OnRoomList(const char* const* rooms, const unsigned char* /*ownerFlags*/,
                                    int count) {
    // A present list is posted even when the count is zero or less, as an empty list. Owner flags
    // are not read.
    if (rooms != nullptr)
        postRoom(MUCRoomRecvHandler::RoomList, {{NoteKey::MUCRooms, copyList(rooms, count)}});
}

void MUCRoomRecvHandler::OnRoomMembers(const char* room, const char* const* members, int count) {
    // At least one member is required. A missing member array still posts, with an empty list.
    if (room != nullptr && count >= 1)
        post(MUCRoomMemberNotifiction,
             {{NoteKey::RoomJid, copy(room)}, {NoteKey::Members, copyList(members, count)}});
}

void MUCRoomRecvHandler::OnRoomCreated(const char* room) {
    // Posted unconditionally; a missing room becomes an empty RoomJid.
    post(CreateMUCRoomSuccessNotification, {{NoteKey::RoomJid, copy(room)}});
}

void MUCRoomRecvHandler::OnRoomInvitation(const char* room, const char* inviter) {
    if (!isFilled(room))
        return;
    QVariantMap info{{NoteKey::RoomJid, copy(room)}};
    insertFilled(info, NoteKey::UserJid, inviter);
    postRoom(MUCRoomRecvHandler::Invitation, info);
}

void MUCRoomRecvHandler::OnMemberStatus(const char* room, const char* nick, int status) {
    // Always posted. The room and nick keys are present only when their texts are filled.
    QVariantMap info{{NoteKey::Statue, status}};
    insertFilled(info, NoteKey::RoomJid, room);
    insertFilled(info, NoteKey::UserName, nick);
    postRoom(MUCRoomRecvHandler::MemberStatus, info);
}

void MUCRoomRecvHandler::OnRoomSubject(const char* room, const char* subject) {
    if (isFilled(room) && isFilled(subject))
        postRoom(MUCRoomRecvHandler::Subject,
                 {{NoteKey::RoomJid, copy(room)}, {NoteKey::Subject, copy(subject)}});
}

void MUCRoomRecvHandler::OnRoomInfo(const char* room, const RoomInfoRecord* info) {
    if (room == nullptr || info == nullptr)
        return;
    // An explicit decoder is used so that invalid UTF-8 in the subject drops the whole post rather
    // than posting replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString subject = decoder(QByteArray::fromStdString(info->subject));
    if (decoder.hasError())
        return;
    postRoom(MUCRoomRecvHandler::Subject, {{NoteKey::RoomJid, copy(room)},
                                           {NoteKey::Subject, subject},
                                           {NoteKey::Count, info->memberCount}});
}

// Failures produce no post.
void MUCRoomRecvHandler::OnRoomInfoFailed(const char* /*room*/) {}

void MUCRoomRecvHandler::OnRoomMessage(const char* room, const char* sender, const char* text,
                                       const char* time, int lastOfPage, int moreHistory) {
    if (!isFilled(room) || !isFilled(sender) || !isFilled(text))
        return;
    QVariantMap info{{NoteKey::RoomJid, copy(room)},
                     {NoteKey::MessageText, copy(text)},
                     {NoteKey::MessageType, ChatMessageTypeText},
                     {NoteKey::PhoneNumber, copy(sender)}};
    insertHistoryFields(info, time, lastOfPage, moreHistory);
    postRoom(MUCRoomRecvHandler::RoomMessage, info);
}

void MUCRoomRecvHandler::OnRoomFileReceived(const ReceivedFileInfo* file) {
    if (file == nullptr || !isFilled(file->room) || !isFilled(file->from) || !isFilled(file->hash))
        return;
    // The one copy of the path serves both as OrgiImgPath and as the path handed to the queue.
    const QString path = copy(file->path);
    QVariantMap info{{NoteKey::RoomJid, copy(file->room)},
                     {NoteKey::MessageType, file->kind},
                     {NoteKey::PhoneNumber, copy(file->from)},
                     {NoteKey::FileHash, copy(file->hash)},
                     {NoteKey::OrgiImgPath, path}};
    // Only voice files carry the encoded file path, and only when that path is filled.
    if (file->kind == ChatMessageTypeVoice)
        insertFilled(info, NoteKey::VoiceEncodeFilePath, file->downloadedPath);
    // The lambda holds its own copy of the map, so it stays usable for as long as the queue keeps
    // it. It adds the shown path as MessageText and then posts.
    auto postShowing = [info](const QString& shownPath) mutable {
        info.insert(NoteKey::MessageText, shownPath);
        postRoom(MUCRoomRecvHandler::RoomMessage, info);
    };
    // Images are handed to addPicture, and every other kind goes to addFile.
    if (file->kind == ChatMessageTypeImage)
        files_.addPicture(path, std::move(postShowing));
    else
        files_.addFile(path, std::move(postShowing));
}

void MUCRoomRecvHandler::OnRoomFileOffer(const char* room, const char* sender, const char* hash,
                                         int kind, const char* time, int lastOfPage,
                                         int moreHistory) {
    if (!isFilled(room) || !isFilled(hash))
        return;
    // A missing sender becomes an empty PhoneNumber, and the kind is posted unchanged as Type.
    QVariantMap info{{NoteKey::FileFrom, true},
                     {NoteKey::RoomJid, copy(room)},
                     {NoteKey::FileHash, copy(hash)},
                     {NoteKey::PhoneNumber, copy(sender)},
                     {NoteKey::Type, kind}};
    insertHistoryFields(info, time, lastOfPage, moreHistory);
    post(HaveNewFileNotification, info);
}

void MUCRoomRecvHandler::OnRoomFileProgress(const char* path, const char* room, int sent,
                                            int size) {
    if (isFilled(path) && isFilled(room))
        post(HanldeFileProgressNotification, {{NoteKey::RoomJid, copy(room)},
                                              {NoteKey::FilePath, copy(path)},
                                              {NoteKey::SendSize, sent},
                                              {NoteKey::FileSize, size}});
}

void MUCRoomRecvHandler::OnRoomFileFailed(const char* path, const char* room) {
    // Posted as a message status with StatusFrom set, keyed by room and file path, and only when
    // both are filled.
    if (isFilled(path) && isFilled(room))
        post(HandleMessageStatusNotification, {{NoteKey::StatusFrom, true},
                                               {NoteKey::RoomJid, copy(room)},
                                               {NoteKey::FilePath, copy(path)}});
}

void MUCRoomRecvHandler::OnServerTime(const char* time) {
    // An empty time is dropped. Otherwise the delegate, when one holds the place, gets the text
    // exactly as the server sent it.
    if (!isFilled(time))
        return;
    const QString text = copy(time);
    delegate_.notify([&text](MUCRoomDelegate& d) { d.getServerTime(text); });
}
