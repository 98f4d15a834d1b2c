/*
 * Each core roster callback becomes one HandlerRosterRecvNotification post, or none when its JID
 * is not filled. A callback builds a QVariantMap from its arguments, converting them with
 * bridge::copy or copyList, and postRoster adds the RosterNotifType under "NotifType" before
 * bridge::post sends it. Callbacks keyed by a single JID share postJidEvent. Roster lists go out
 * even when they are empty, while a black-list failure goes out only when it names at least one
 * JID.
 */
#include "Classes/Bridges/RosterRecvHandler.h"

#include "Classes/Bridges/BridgeSupport.h"
#include "Classes/Bridges/NotificationNames.h"

using bridge::copy;
using bridge::copyList;
using bridge::insertFilled;
using bridge::isFilled;

namespace {

// The map is taken by value, so adding "NotifType" leaves the caller's map untouched; the key
// holds the enum as a plain int, so FriendAdded goes out as 3.
void postRoster(RosterRecvHandler::RosterNotifType type, QVariantMap info) {
    info.insert(QStringLiteral("NotifType"), static_cast<int>(type));
    bridge::post(HandlerRosterRecvNotification, info);
}

// Shared by the callbacks that carry only a JID; an unfilled JID posts nothing, so observers never
// get a jid-less event of these kinds.
void postJidEvent(RosterRecvHandler::RosterNotifType type, const char* jid) {
    if (isFilled(jid))
        postRoster(type, {{QStringLiteral("jid"), copy(jid)}});
}

}  // namespace

// An unfilled JID drops the request; the nickname and message keys are added only when filled.
void RosterRecvHandler::OnFriendRequest(const char* jid, const char* nickname,
                                        const char* message) {
    if (!isFilled(jid))
        return;
    QVariantMap info{{QStringLiteral("jid"), copy(jid)}};
    insertFilled(info, QStringLiteral("Nickname"), nickname);
    insertFilled(info, QStringLiteral("Msg"), message);
    postRoster(FriendRequest, info);
}

// The name argument is ignored; only the JID is posted.
void RosterRecvHandler::OnFriendAdded(const char* jid, const char* /*name*/) {
    postJidEvent(FriendAdded, jid);
}

void RosterRecvHandler::OnAddFriendFailed(const char* jid) {
    postJidEvent(AddFriendFailed, jid);
}

void RosterRecvHandler::OnFriendRemoved(const char* jid) {
    postJidEvent(FriendRemoved, jid);
}

void RosterRecvHandler::OnRemoveFriendFailed(const char* jid) {
    postJidEvent(RemoveFriendFailed, jid);
}

// The lists are read only when count is positive; with zero, the post carries "count" alone and no
// "jid" or "name" key.
void RosterRecvHandler::OnRoster(const char* const* jids, const char* const* names, int count) {
    QVariantMap info{{QStringLiteral("count"), count}};
    if (count > 0) {
        info.insert(QStringLiteral("jid"), copyList(jids, count));
        info.insert(QStringLiteral("name"), copyList(names, count));
    }
    postRoster(Roster, info);
}

void RosterRecvHandler::OnPresence(const char* jid, int status, int systemType,
                                   const char* deviceModel, const char* clientVersion) {
    if (!isFilled(jid))
        return;
    // "CurrentVersion" is always present, even when empty, while "Model" appears only when the
    // device model is filled.
    QVariantMap info{{QStringLiteral("jid"), copy(jid)},
                     {QStringLiteral("Status"), status},
                     {QStringLiteral("SystemType"), systemType},
                     {QStringLiteral("CurrentVersion"), copy(clientVersion)}};
    insertFilled(info, QStringLiteral("Model"), deviceModel);
    postRoster(Presence, info);
}

void RosterRecvHandler::OnBlackList(const char* const* jids, int count) {
    postRoster(BlackList,
               {{QStringLiteral("jids"), copyList(jids, count)}, {QStringLiteral("count"), count}});
}

// A count below 1 posts nothing at all.
void RosterRecvHandler::OnBlackListAddFailed(const char* const* jids, int count) {
    if (count >= 1)
        postRoster(BlackListAddFailed, {{QStringLiteral("jids"), copyList(jids, count)}});
}

void RosterRecvHandler::OnBlackListRemoveFailed(const char* jid) {
    postJidEvent(BlackListRemoveFailed, jid);
}
