/*
 * Core profile, registration-query, people-search and album callbacks become notifications with
 * NoteKey-keyed maps. A profile goes to UpdateRosterInfoNotification with Result true, and a
 * failed fetch goes to the same notification with Result false. Every album event passes through
 * postAlbum, which tags it with a code under UploadResult so one notification carries downloads,
 * progress, cancellations, failures and deletes. userObjectFrom turns each search record into a
 * UserObjectInfo, cutting and validating the record's text. The handler keeps no state between
 * calls.
 */
#include "Classes/Bridges/UserInfoRecvHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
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

// The core's code of a transfer the peer cancelled.
constexpr int CancelledByPeerCode = 13;

// UploadResult is what observers use to tell album events apart; a download-progress post, for
// example, carries PhotoDownloadProgress there.
void postAlbum(int result, QVariantMap info) {
    info.insert(NoteKey::UploadResult, result);
    post(UploadUserAvatatrNotification, info);
}

// Each photo becomes a two-string list of hash and size, in record.photos order; the size stays
// the text the core gave.
QVariantList albumEntries(const UserInfoRecord& record) {
    QVariantList entries;
    for (const auto& [hash, size] : record.photos)
        entries.append(QStringList{QString::fromStdString(hash), QString::fromStdString(size)});
    return entries;
}

}  // namespace

void UserInfoRecvHandler::OnUserInfo(const UserInfoRecord* record) {
    // A null record or an unfilled JID posts nothing, so the screens hear neither success nor
    // failure.
    if (record == nullptr || !isFilled(record->jid))
        return;
    QVariantMap info{{NoteKey::userjid, copy(record->jid)}, {NoteKey::Result, true}};
    insertFilled(info, NoteKey::NickName, record->nickname);
    insertFilled(info, NoteKey::Province, record->province);
    insertFilled(info, NoteKey::City, record->city);
    insertFilled(info, NoteKey::Sex, record->sex);
    insertFilled(info, NoteKey::Brithday, record->birthday);
    insertFilled(info, NoteKey::Signature, record->signature);
    insertFilled(info, NoteKey::IconPath, record->avatarPath);
    insertFilled(info, NoteKey::PhotoHash, record->avatarHash);
    // An empty album leaves the key out rather than posting an empty list.
    if (!record->photos.empty())
        info.insert(NoteKey::UserPhotos, albumEntries(*record));
    post(UpdateRosterInfoNotification, info);
}

// The context and result code are ignored: every such callback with a filled JID posts Result
// false for it.
void UserInfoRecvHandler::OnUserInfoResult(int /*context*/, const char* jid, int /*result*/) {
    if (isFilled(jid))
        post(UpdateRosterInfoNotification,
             {{NoteKey::userjid, copy(jid)}, {NoteKey::Result, false}});
}

// Any nonzero registered value counts as true; an unfilled user name is posted as the text
// "Timeout".
void UserInfoRecvHandler::OnRegisteredQueryResult(const char* user, int registered) {
    post(QueryUserResultNotfication,
         {{NoteKey::Result, registered != 0},
          {NoteKey::UserName, isFilled(user) ? copy(user) : QStringLiteral("Timeout")}});
}

// For example, a 200-character nickname keeps its first 64 characters, and a 300-character
// signature keeps its first 140.
UserObjectInfo UserInfoRecvHandler::userObjectFrom(const UserInfoRecord& record) {
    UserObjectInfo user;
    user.phoneNumber = copy(record.jid);
    // A page comes from the network: what is too long is cut, what makes no sense is dropped.
    user.nickname = copy(record.nickname).left(MaxNicknameLength);
    user.signature = copy(record.signature).left(MaxSignatureLength);
    if (isFilled(record.sex)) {
        const QString sex = copy(record.sex);
        auto& bundle = foundation::Bundle::mainBundle();
        // The sex text matches either the localized word or the numeric code, so "2" and the
        // localized "Girl" both give SexFemale; any other text leaves the default SexNotGiven.
        if (sex == bundle.localizedString("Girl") || sex == QString::number(SexFemale))
            user.userSex = SexFemale;
        else if (sex == bundle.localizedString("Boy") || sex == QString::number(SexMale))
            user.userSex = SexMale;
    }
    // An unfilled count leaves photoCount at 0.
    if (isFilled(record.photoCount))
        user.photoCount = LeadingDecimal(record.photoCount);
    // LeadingDecimal reads "-1" as 0: no digits lead.
    if (isFilled(record.birthday))
        if (const int age = LeadingDecimal(record.birthday); age <= MaxAge)
            user.age = age;
    return user;
}

void UserInfoRecvHandler::OnOnlineUsers(const UserInfoRecord* records, int count, int total) {
    // The early return skips the records and count entirely; observers recognise the timeout by
    // the object alone.
    if (total < 0) {
        foundation::NotificationCenter::defaultCenter().post(OnlineUserNotification, QueryTimeOut);
        return;
    }
    QVariantList users;
    // A null records pointer gives an empty list, but the posted count is still the one the core
    // passed.
    for (int i = 0; records != nullptr && i < count; ++i)
        users.append(QVariant::fromValue(userObjectFrom(records[i])));
    post(OnlineUserNotification,
         {{NoteKey::UserInfo, users}, {NoteKey::UserTotle, total}, {NoteKey::count, count}});
}

void UserInfoRecvHandler::OnPhotoDownloaded(const char* jid, const char* hash, const char* path,
                                            int flag) {
    // Only the hash and path must be filled; the JID is copied as it is, even when empty.
    if (!isFilled(hash) || !isFilled(path))
        return;
    // A flag of 0 marks the HD image; any other flag posts isHDImage false.
    postAlbum(PhotoDownloaded, {{NoteKey::isHDImage, flag == 0},
                                {NoteKey::jid, copy(jid)},
                                {NoteKey::photoHash, copy(hash)},
                                {NoteKey::localPath, copy(path)}});
}

void UserInfoRecvHandler::OnPhotoUploadProgress(const char* path, int sent, int size) {
    if (isFilled(path))
        postAlbum(PhotoUploadProgress, {{NoteKey::FilePathHD, copy(path)},
                                        {NoteKey::SendSize, sent},
                                        {NoteKey::FileSize, size}});
}

// An unfilled hash leaves the map empty, yet the cancellation is still posted; code 13 selects the
// by-peer variant.
void UserInfoRecvHandler::OnPhotoTransferCancelled(const char* /*path*/, const char* hash,
                                                   int code) {
    QVariantMap info;
    insertFilled(info, NoteKey::FileHash, hash);
    postAlbum(code == CancelledByPeerCode ? PhotoTransferCancelledByPeer : PhotoTransferCancelled,
              info);
}

void UserInfoRecvHandler::OnPhotoDownloadProgress(const char* hash, const char* /*from*/,
                                                  int received, int size) {
    if (isFilled(hash))
        postAlbum(PhotoDownloadProgress, {{NoteKey::FileHash, copy(hash)},
                                          {NoteKey::RecvSize, received},
                                          {NoteKey::FileSize, size}});
}

void UserInfoRecvHandler::OnPhotoTransferFailed(const char* hash, const char* /*from*/,
                                                int /*code*/) {
    if (isFilled(hash))
        postAlbum(PhotoTransferFailed, {{NoteKey::FileHash, copy(hash)}});
}

// A nonzero flag is posted as PhotoDeleteUnanswered, and 0 as PhotoDeleted.
void UserInfoRecvHandler::OnPhotoDeleteResult(const char* hash, int flag) {
    if (isFilled(hash))
        postAlbum(flag != 0 ? PhotoDeleteUnanswered : PhotoDeleted,
                  {{NoteKey::FileHash, copy(hash)}});
}
