/*
 * Turns each roster and profile callback into one short text appended to events, in the order the
 * calls arrive, so tests can look for them with Has and HasPrefix. Profile callbacks also keep
 * full copies of their records in profiles or people. Null strings and empty lists pass through
 * Text and Joined and become "-", so every event keeps its word count. The text of each call is
 * copied, so no pointer given to a callback is held after it returns.
 */
#include "tests/support/SocialEventRecorder.h"

#include <algorithm>

namespace {

// A null pointer becomes "-", so a missing value still takes one word in the event.
std::string Text(const char* text) {
    return text != nullptr ? text : "-";
}

// Joins count texts with commas, each through Text: {"a@x", null} with count 2 gives "a@x,-". A
// null array, or a count of zero or less, gives "-".
std::string Joined(const char* const* texts, int count) {
    if (texts == nullptr || count <= 0) {
        return "-";
    }
    std::string joined;
    for (int index = 0; index < count; ++index) {
        joined += (index == 0 ? "" : ",") + Text(texts[index]);
    }
    return joined;
}

// Unlike Text, this keeps a null field apart from any text, including a literal "-".
std::optional<std::string> Copy(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

// Copies the twelve text fields in the order of the Word enum, so words[Jid] is the jid and
// words[PhotoCount] is the last; a null field becomes nullopt.
ReceivedUserInfo ReceivedUserInfo::From(const UserInfoRecord& record) {
    ReceivedUserInfo copy;
    for (const char* word :
         {record.jid, record.nickname, record.email, record.avatarPath, record.avatarHash,
          record.province, record.city, record.sex, record.birthday, record.signature,
          record.furtherText, record.photoCount}) {
        copy.words.push_back(Copy(word));
    }
    copy.photos = record.photos;
    return copy;
}

// Only an exact match of a whole event counts.
bool SocialEventRecorder::Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// rfind starting at position 0 can only match at the start, so this is a starts-with test. An
// empty prefix matches whenever any event was recorded.
bool SocialEventRecorder::HasPrefix(const std::string& prefix) const {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& event) { return event.rfind(prefix, 0) == 0; });
}

void SocialEventRecorder::OnFriendRequest(const char* jid, const char* nickname,
                                          const char* message) {
    events.push_back("request " + Text(jid) + " " + Text(nickname) + " " + Text(message));
}

void SocialEventRecorder::OnFriendAdded(const char* jid, const char* name) {
    events.push_back("added " + Text(jid) + " " + Text(name));
}

void SocialEventRecorder::OnAddFriendFailed(const char* jid) {
    events.push_back("add-failed " + Text(jid));
}

void SocialEventRecorder::OnFriendRemoved(const char* jid) {
    events.push_back("removed " + Text(jid));
}

void SocialEventRecorder::OnRemoveFriendFailed(const char* jid) {
    events.push_back("remove-failed " + Text(jid));
}

// Only the jids are written; the names do not appear in the event.
void SocialEventRecorder::OnRoster(const char* const* jids, const char* const* names, int count) {
    events.push_back("roster " + Joined(jids, count));
}

void SocialEventRecorder::OnPresence(const char* jid, int status, int systemType,
                                     const char* deviceModel, const char* clientVersion) {
    events.push_back("presence " + Text(jid) + " " + std::to_string(status) + " " +
                     std::to_string(systemType) + " " + Text(deviceModel) + " " +
                     Text(clientVersion));
}

void SocialEventRecorder::OnBlackList(const char* const* jids, int count) {
    events.push_back("blacklist " + Joined(jids, count));
}

void SocialEventRecorder::OnBlackListAddFailed(const char* const* jids, int count) {
    events.push_back("blacklist-add-failed " + Joined(jids, count));
}

void SocialEventRecorder::OnBlackListRemoveFailed(const char* jid) {
    events.push_back("blacklist-remove-failed " + Text(jid));
}

void SocialEventRecorder::OnUserInfo(const UserInfoRecord* record) {
    // The profile is stored before the event is written, so each userinfo event has a matching
    // entry at the same position in profiles.
    profiles.push_back(ReceivedUserInfo::From(*record));
    events.push_back("userinfo " + Text(record->jid));
}

void SocialEventRecorder::OnUserInfoResult(int context, const char* jid, int result) {
    events.push_back("userinfo-result " + std::to_string(context) + " " + Text(jid) + " " +
                     std::to_string(result));
}

void SocialEventRecorder::OnRegisteredQueryResult(const char* user, int registered) {
    events.push_back("registered " + Text(user) + " " + std::to_string(registered));
}

void SocialEventRecorder::OnOnlineUsers(const UserInfoRecord* records, int count, int total) {
    // people is cleared first, so it holds only this call's records. With count 2 and total 5 the
    // event reads "online 2 5 a@x,b@x"; with no records the list is "-".
    people.clear();
    std::string names;
    for (int index = 0; index < count; ++index) {
        people.push_back(ReceivedUserInfo::From(records[index]));
        names += (index == 0 ? "" : ",") + Text(records[index].jid);
    }
    events.push_back("online " + std::to_string(count) + " " + std::to_string(total) + " " +
                     (names.empty() ? "-" : names));
}
