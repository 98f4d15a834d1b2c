#pragma once

// One file offered to this user, passed in arrays to IMessageHandler::OnFileOffers and handed
// back to IXmppClient::DownloadFile. Texts point into the parsed stanza and are valid only
// during the callback.
struct OfflineFileInfo {
    const char* from = nullptr;  // sender JID
    const char* hash = nullptr;
    const char* name = nullptr;  // remote file name
    const char* time = nullptr;  // time text as sent
    int kind = 0;
    int size = 0;
    int groupId = 0;
    int groupCount = 0;
    int groupIndex = 0;
};
