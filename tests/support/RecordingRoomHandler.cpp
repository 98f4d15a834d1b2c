/*
 * Records room callbacks as text events and keeps received file paths apart. When acceptingFor is
 * set, it answers invitations by joining through that client. Name lists are joined with commas,
 * so each event stays one space-separated line.
 */
#include "tests/support/RecordingRoomHandler.h"

#include "core/ReceivedFileInfo.h"

#include <algorithm>

#include "core/IXmppClient.h"
#include "core/RoomInfoRecord.h"

namespace {

// No separator goes before the first item, so {"a","b"} gives "a,b". A count of 0 gives "", so an
// empty room list records as "list " with a trailing space.
std::string Joined(const char* const* texts, int count) {
    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined += (i == 0 ? "" : ",") + std::string(texts[i]);
    }
    return joined;
}

}  // namespace

bool RecordingRoomHandler::Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Uses the same starts-with test as Find elsewhere, but collects every match in order and returns
// an empty vector when none match.
std::vector<std::string> RecordingRoomHandler::Starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& event : events) {
        if (event.rfind(prefix, 0) == 0) {
            found.push_back(event);
        }
    }
    return found;
}

std::string RecordingRoomHandler::Describe() const {
    std::string text;
    for (const std::string& event : events) {
        text += " [" + event + "]";
    }
    return text;
}

// The owner flags are not recorded.
void RecordingRoomHandler::OnRoomList(const char* const* rooms, const unsigned char*, int count) {
    events.push_back("list " + Joined(rooms, count));
}

void RecordingRoomHandler::OnRoomMembers(const char* room, const char* const* members, int count) {
    events.push_back(std::string("members ") + room + " " + Joined(members, count));
}

void RecordingRoomHandler::OnRoomCreated(const char* room) {
    events.push_back(std::string("created ") + room);
}

void RecordingRoomHandler::OnRoomInvitation(const char* room, const char* inviter) {
    events.push_back(std::string("invited ") + room + " by " + inviter);
    // The invitation is recorded before JoinRoom runs, so it comes ahead of anything recorded
    // during that call.
    if (acceptingFor != nullptr) {
        acceptingFor->JoinRoom(room);
    }
}

void RecordingRoomHandler::OnMemberStatus(const char* room, const char* nick, int status) {
    events.push_back(std::string("status ") + room + " " + nick + " " + std::to_string(status));
}

void RecordingRoomHandler::OnRoomSubject(const char* room, const char* subject) {
    events.push_back(std::string("subject ") + room + " " + subject);
}

void RecordingRoomHandler::OnRoomInfo(const char* room, const RoomInfoRecord* info) {
    // info and its subject must be non-null. Only the member count and the subject go into the
    // text.
    events.push_back(std::string("info ") + room + " " + std::to_string(info->memberCount) + " " +
                     info->subject);
}

void RecordingRoomHandler::OnRoomInfoFailed(const char* room) {
    events.push_back(std::string("info-failed ") + room);
}

void RecordingRoomHandler::OnRoomMessage(const char* room, const char* sender, const char* text,
                                         const char* time, int lastOfPage, int moreHistory) {
    // The time is reduced to "T" or "-", so expected texts do not depend on the clock.
    events.push_back(std::string("message ") + room + " " + sender + " " + text + " " +
                     (time != nullptr ? "T" : "-") + " " + std::to_string(lastOfPage) + " " +
                     std::to_string(moreHistory));
}

void RecordingRoomHandler::OnRoomFileOffer(const char* room, const char* sender, const char* hash,
                                           int kind, const char*, int, int) {
    // For offers, the time and paging arguments are dropped.
    events.push_back(std::string("offer ") + room + " " + sender + " " + hash + " " +
                     std::to_string(kind));
}

void RecordingRoomHandler::OnRoomFileReceived(const ReceivedFileInfo* file) {
    // Null fields become "-". Each call adds one "file" event and one entry to files. While
    // neither list is changed from outside, the n-th "file" event pairs with files[n].
    const auto text = [](const char* value) { return std::string(value ? value : "-"); };
    events.push_back("file " + text(file->room) + " " + text(file->from) + " " +
                     std::to_string(file->kind));
    files.push_back(text(file->path));
}

void RecordingRoomHandler::OnServerTime(const char* time) {
    events.push_back(std::string("server-time ") + time);
}
