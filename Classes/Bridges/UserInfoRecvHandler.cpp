#include "Classes/Bridges/UserInfoRecvHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/NotificationNames.h"
#include "core/LeadingDecimal.h"
#include "core/UserInfoRecord.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QStringList>

using bridge::copy;
using bridge::insertFilled;
using bridge::isFilled;
using bridge::post;

namespace {

// "UploadResult" values of UploadUserAvatatrNotification.
constexpr int UploadProgress = 0;
constexpr int TransferCancelled = 1;
constexpr int TransferCancelledByPeer = 2;
constexpr int DownloadProgress = 3;
constexpr int Downloaded = 4;
constexpr int TransferFailed = 5;
constexpr int Deleted = 6;
constexpr int DeleteUnanswered = 7;
constexpr int CancelledByPeerCode = 13;

void postAlbum(int result, QVariantMap info) {
    info.insert(QStringLiteral("UploadResult"), result);
    post(UploadUserAvatatrNotification, info);
}

QVariantList albumEntries(const UserInfoRecord& record) {
    QVariantList entries;
    for (const auto& [hash, size] : record.photos)
        entries.append(QStringList{QString::fromStdString(hash), QString::fromStdString(size)});
    return entries;
}

}  // namespace

void UserInfoRecvHandler::OnUserInfo(const UserInfoRecord* record) {
    if (record == nullptr || !isFilled(record->jid))
        return;
    QVariantMap info{{QStringLiteral("userjid"), copy(record->jid)},
                     {QStringLiteral("Result"), true}};
    insertFilled(info, QStringLiteral("NickName"), record->nickname);
    insertFilled(info, QStringLiteral("Province"), record->province);
    insertFilled(info, QStringLiteral("City"), record->city);
    insertFilled(info, QStringLiteral("Sex"), record->sex);
    insertFilled(info, QStringLiteral("Brithday"), record->birthday);
    insertFilled(info, QStringLiteral("Signature"), record->signature);
    insertFilled(info, QStringLiteral("IconPath"), record->avatarPath);
    insertFilled(info, QStringLiteral("PhotoHash"), record->avatarHash);
    if (!record->photos.empty())
        info.insert(QStringLiteral("UserPhotos"), albumEntries(*record));
    post(UpdateRosterInfoNotification, info);
}

void UserInfoRecvHandler::OnUserInfoResult(int /*context*/, const char* jid, int /*result*/) {
    if (isFilled(jid))
        post(UpdateRosterInfoNotification,
             {{QStringLiteral("userjid"), copy(jid)}, {QStringLiteral("Result"), false}});
}

void UserInfoRecvHandler::OnRegisteredQueryResult(const char* user, int registered) {
    post(QueryUserResultNotfication,
         {{QStringLiteral("Result"), registered != 0},
          {QStringLiteral("UserName"), isFilled(user) ? copy(user) : QStringLiteral("Timeout")}});
}

UserObjectInfo UserInfoRecvHandler::userObjectFrom(const UserInfoRecord& record) {
    UserObjectInfo user;
    user.phoneNumber = copy(record.jid);
    user.nickname = copy(record.nickname);
    user.signature = copy(record.signature);
    if (isFilled(record.sex)) {
        const QString girl = foundation::Bundle::mainBundle().localizedString("Girl");
        user.userSex = copy(record.sex) == girl ? 2 : 1;
    }
    if (isFilled(record.photoCount))
        user.photoCount = LeadingDecimal(record.photoCount);
    if (isFilled(record.birthday))
        user.age = LeadingDecimal(record.birthday);
    return user;
}

void UserInfoRecvHandler::OnOnlineUsers(const UserInfoRecord* records, int count, int total) {
    if (total < 0) {
        foundation::NotificationCenter::defaultCenter().post(OnlineUserNotification, QueryTimeOut);
        return;
    }
    QVariantList users;
    for (int i = 0; records != nullptr && i < count; ++i)
        users.append(QVariant::fromValue(userObjectFrom(records[i])));
    post(OnlineUserNotification, {{QStringLiteral("UserInfo"), users},
                                  {QStringLiteral("UserTotle"), total},
                                  {QStringLiteral("count"), count}});
}

void UserInfoRecvHandler::OnPhotoDownloaded(const char* jid, const char* hash, const char* path,
                                            int flag) {
    if (!isFilled(hash) || !isFilled(path))
        return;
    postAlbum(Downloaded, {{QStringLiteral("isHDImage"), flag == 0},
                           {QStringLiteral("jid"), copy(jid)},
                           {QStringLiteral("photoHash"), copy(hash)},
                           {QStringLiteral("localPath"), copy(path)}});
}

void UserInfoRecvHandler::OnPhotoUploadProgress(const char* path, int sent, int size) {
    if (isFilled(path))
        postAlbum(UploadProgress, {{QStringLiteral("FilePathHD"), copy(path)},
                                   {QStringLiteral("SendSize"), sent},
                                   {QStringLiteral("FileSize"), size}});
}

void UserInfoRecvHandler::OnPhotoTransferCancelled(const char* /*path*/, const char* hash,
                                                   int code) {
    QVariantMap info;
    insertFilled(info, QStringLiteral("FileHash"), hash);
    postAlbum(code == CancelledByPeerCode ? TransferCancelledByPeer : TransferCancelled, info);
}

void UserInfoRecvHandler::OnPhotoDownloadProgress(const char* hash, const char* /*from*/,
                                                  int received, int size) {
    if (isFilled(hash))
        postAlbum(DownloadProgress, {{QStringLiteral("FileHash"), copy(hash)},
                                     {QStringLiteral("RecvSize"), received},
                                     {QStringLiteral("FileSize"), size}});
}

void UserInfoRecvHandler::OnPhotoTransferFailed(const char* hash, const char* /*from*/,
                                                int /*code*/) {
    if (isFilled(hash))
        postAlbum(TransferFailed, {{QStringLiteral("FileHash"), copy(hash)}});
}

void UserInfoRecvHandler::OnPhotoDeleteResult(const char* hash, int flag) {
    if (isFilled(hash))
        postAlbum(flag != 0 ? DeleteUnanswered : Deleted,
                  {{QStringLiteral("FileHash"), copy(hash)}});
}
