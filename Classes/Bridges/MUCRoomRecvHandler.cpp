#include "Classes/Bridges/MUCRoomRecvHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Support/PicturePreview.h"
#include "core/ReceivedFileInfo.h"
#include "core/RoomInfoRecord.h"

#include <QDateTime>
#include <QImage>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

using bridge::copy;
using bridge::copyList;
using bridge::insertFilled;
using bridge::isFilled;
using bridge::post;

namespace {

// "NotifType" values of HandlerChatRoomMessageNotification.
constexpr int RoomMessage = 0;
constexpr int RoomInvitation = 1;
constexpr int RoomList = 2;
constexpr int MemberStatus = 3;
constexpr int RoomSubject = 4;
constexpr int KindImage = 1;
constexpr int KindVoice = 2;
constexpr int PreviewSide = 160;

void postRoom(int type, QVariantMap info) {
    info.insert(QStringLiteral("NotifType"), type);
    post(HandlerChatRoomMessageNotification, info);
}

// "IsHistoryMsg" is set by the presence of a time text; "MsgTime" only when it parses
// ("yyyy-MM-dd HH:mm:ss", local time).
void insertHistoryFields(QVariantMap& info, const char* time, int lastOfPage, int moreHistory) {
    if (isFilled(time)) {
        const QDateTime parsed =
            QDateTime::fromString(copy(time), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (parsed.isValid())
            info.insert(QStringLiteral("MsgTime"), parsed);
    }
    info.insert(QStringLiteral("IsHistoryMsg"), isFilled(time));
    info.insert(QStringLiteral("QueriedLastMsg"), lastOfPage != 0);
    info.insert(QStringLiteral("MoreHistoryMsg"), moreHistory != 0);
}

bool writeJpeg(const QImage& image, const QString& path) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "JPEG", 100) && file.commit();
}

}  // namespace

void MUCRoomRecvHandler::OnRoomList(const char* const* rooms, const unsigned char* /*ownerFlags*/,
                                    int count) {
    if (rooms != nullptr)
        postRoom(RoomList, {{QStringLiteral("MUCRooms"), copyList(rooms, count)}});
}

void MUCRoomRecvHandler::OnRoomMembers(const char* room, const char* const* members, int count) {
    if (room != nullptr && count >= 1)
        post(MUCRoomMemberNotifiction, {{QStringLiteral("RoomJid"), copy(room)},
                                        {QStringLiteral("Members"), copyList(members, count)}});
}

void MUCRoomRecvHandler::OnRoomCreated(const char* room) {
    post(CreateMUCRoomSuccessNotification, {{QStringLiteral("RoomJid"), copy(room)}});
}

void MUCRoomRecvHandler::OnRoomInvitation(const char* room, const char* inviter) {
    if (!isFilled(room))
        return;
    QVariantMap info{{QStringLiteral("RoomJid"), copy(room)}};
    insertFilled(info, QStringLiteral("UserJid"), inviter);
    postRoom(RoomInvitation, info);
}

void MUCRoomRecvHandler::OnMemberStatus(const char* room, const char* nick, int status) {
    QVariantMap info{{QStringLiteral("Statue"), status}};
    insertFilled(info, QStringLiteral("RoomJid"), room);
    insertFilled(info, QStringLiteral("UserName"), nick);
    postRoom(MemberStatus, info);
}

void MUCRoomRecvHandler::OnRoomSubject(const char* room, const char* subject) {
    if (isFilled(room) && isFilled(subject))
        postRoom(RoomSubject, {{QStringLiteral("RoomJid"), copy(room)},
                               {QStringLiteral("Subject"), copy(subject)}});
}

void MUCRoomRecvHandler::OnRoomInfo(const char* room, const RoomInfoRecord* info) {
    if (room == nullptr || info == nullptr)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString subject = decoder(QByteArray::fromStdString(info->subject));
    if (decoder.hasError())
        return;
    postRoom(RoomSubject, {{QStringLiteral("RoomJid"), copy(room)},
                           {QStringLiteral("Subject"), subject},
                           {QStringLiteral("Count"), info->memberCount}});
}

void MUCRoomRecvHandler::OnRoomInfoFailed(const char* /*room*/) {}

void MUCRoomRecvHandler::OnRoomMessage(const char* room, const char* sender, const char* text,
                                       const char* time, int lastOfPage, int moreHistory) {
    if (!isFilled(room) || !isFilled(sender) || !isFilled(text))
        return;
    QVariantMap info{{QStringLiteral("RoomJid"), copy(room)},
                     {QStringLiteral("MessageText"), copy(text)},
                     {QStringLiteral("MessageType"), 0},
                     {QStringLiteral("PhoneNumber"), copy(sender)}};
    insertHistoryFields(info, time, lastOfPage, moreHistory);
    postRoom(RoomMessage, info);
}

QString MUCRoomRecvHandler::imageToShow(const QString& imagePath) {
    // Only a ".jpg" image gets a preview, as the way back from a preview to its image turns
    // "P.jpg" into ".jpg".
    const QImage image(imagePath);
    if (!imagePath.endsWith(QLatin1String(".jpg")) || image.isNull())
        return imagePath;
    const double scale = double(PreviewSide) / std::max(image.width(), image.height());
    if (scale >= 1)
        return imagePath;
    const QString previewPath = PicturePreview::pathFor(imagePath);
    const QSize size(std::max(1, qRound(image.width() * scale)),
                     std::max(1, qRound(image.height() * scale)));
    const QImage preview = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return writeJpeg(preview, previewPath) ? previewPath : imagePath;
}

void MUCRoomRecvHandler::OnRoomFileReceived(const ReceivedFileInfo* file) {
    if (file == nullptr || !isFilled(file->room) || !isFilled(file->from) || !isFilled(file->hash))
        return;
    const QString path = copy(file->path);
    QVariantMap info{
        {QStringLiteral("RoomJid"), copy(file->room)},
        {QStringLiteral("MessageType"), file->kind},
        {QStringLiteral("PhoneNumber"), copy(file->from)},
        {QStringLiteral("FileHash"), copy(file->hash)},
        {QStringLiteral("OrgiImgPath"), path},
        {QStringLiteral("MessageText"), file->kind == KindImage ? imageToShow(path) : path}};
    if (file->kind == KindVoice)
        insertFilled(info, QStringLiteral("VoiceEncodeFilePath"), file->downloadedPath);
    postRoom(RoomMessage, info);
}

void MUCRoomRecvHandler::OnRoomFileOffer(const char* room, const char* sender, const char* hash,
                                         int kind, const char* time, int lastOfPage,
                                         int moreHistory) {
    if (!isFilled(room) || !isFilled(hash))
        return;
    QVariantMap info{{QStringLiteral("FileFrom"), true},
                     {QStringLiteral("RoomJid"), copy(room)},
                     {QStringLiteral("FileHash"), copy(hash)},
                     {QStringLiteral("PhoneNumber"), copy(sender)},
                     {QStringLiteral("Type"), kind}};
    insertHistoryFields(info, time, lastOfPage, moreHistory);
    post(HaveNewFileNotification, info);
}

void MUCRoomRecvHandler::OnRoomFileProgress(const char* path, const char* room, int sent,
                                            int size) {
    if (isFilled(path) && isFilled(room))
        post(HanldeFileProgressNotification, {{QStringLiteral("RoomJid"), copy(room)},
                                              {QStringLiteral("FilePath"), copy(path)},
                                              {QStringLiteral("SendSize"), sent},
                                              {QStringLiteral("FileSize"), size}});
}

void MUCRoomRecvHandler::OnRoomFileFailed(const char* path, const char* room) {
    if (isFilled(path) && isFilled(room))
        post(HandleMessageStatusNotification, {{QStringLiteral("StatusFrom"), true},
                                               {QStringLiteral("RoomJid"), copy(room)},
                                               {QStringLiteral("FilePath"), copy(path)}});
}

void MUCRoomRecvHandler::OnServerTime(const char* time) {
    if (!isFilled(time))
        return;
    const QString text = copy(time);
    delegate_.notify([&text](MUCRoomDelegate& d) { d.getServerTime(text); });
}
