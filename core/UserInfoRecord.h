#pragma once

#include <string>
#include <utility>
#include <vector>

// One user's profile: filled from a vCard for IUserinfoHandler::OnUserInfo, read by
// IXmppClient::SetOwnUserInfo, filled in part for each user of IUserinfoHandler::OnOnlineUsers.
// Texts are owned by the sender and valid only during the call; null means absent.
struct UserInfoRecord {
    const char* jid = nullptr;  // bare JID
    const char* nickname = nullptr;
    const char* email = nullptr;
    const char* avatarPath = nullptr;  // local ".jpg" of the avatar
    const char* avatarHash = nullptr;
    const char* province = nullptr;
    const char* city = nullptr;
    const char* sex = nullptr;
    const char* birthday = nullptr;
    const char* signature = nullptr;
    const char* furtherText = nullptr;
    const char* photoCount = nullptr;
    std::vector<std::pair<std::string, std::string>> photos;  // album (hash, size), in order
};
