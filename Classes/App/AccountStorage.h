#pragma once

#include <QString>

#include "Classes/Support/AccountFolders.h"

class IXmppClient;

// Where the logged-in account keeps its files on this device: its folder in the documents folder
// (named by the MD5 text of its number), the message store opened there, and the core's media
// and profile folders inside it.
class AccountStorage {
  public:
    explicit AccountStorage(IXmppClient& client) : client_(client) {}
    ~AccountStorage();
    AccountStorage(const AccountStorage&) = delete;
    AccountStorage& operator=(const AccountStorage&) = delete;

    // The logged-in account's folders (none before the first login and after a logout).
    const AccountFolders& folders() const { return folders_; }
    // Makes `phone`'s folder and points the account's folders, the store and the core at it.
    void open(const QString& phone);
    // Points the account's folders and the store at `folder` (empty: no account).
    void use(const QString& folder);
    // Opens the account's message store; false when it cannot be opened.
    static bool storeOpens();
    // Whether the store's folder takes `bytes` of writes now: a probe file of that size is
    // written, synced and removed.
    static bool storeFolderTakes(qint64 bytes);
    // Closes the store, dropping what its context holds unsaved (the texts of saves that failed:
    // they were never acknowledged, so the service hands them out again).
    static void closeStoreDroppingUnsaved();
    // Marks every contact offline (a new session reports who is online again) and tells the
    // open chat of each one that went so.
    static void cleanFriendsPresence();

  private:
    static QString accountFolder(const QString& phone);

    IXmppClient& client_;
    AccountFolders folders_;
};
