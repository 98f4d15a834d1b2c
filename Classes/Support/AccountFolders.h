#pragma once

#include <QString>

// The logged-in account's folder inside the documents folder (named by the MD5 text of the own
// phone number) and the folders it holds: the database, voice clips, pictures and downloads,
// and the screens' own small files. The session owns the one instance, points it at the account
// at login and clears it at logout, and hands it to the writers and screens that keep files.
class AccountFolders {
  public:
    // The account's folder; empty while no account is logged in.
    const QString& path() const { return path_; }
    bool hasAccount() const { return !path_.isEmpty(); }
    void setPath(const QString& path) { path_ = path; }
    void clear() { path_.clear(); }

    // A file directly in the account's folder.
    QString filePath(const QString& name) const;
    // Where the voice clips the user records are kept.
    QString voiceFolder() const;
    // A voice clip's path in voiceFolder().
    QString voiceFile(const QString& name) const;
    // Where pictures and the core's downloads are kept.
    QString sourceFolder() const;
    // sourceFolder() ending in a slash, as the core takes its file folder.
    QString mediaFolder() const;
    // Where the own album's pictures and the users' pictures the core fetches are kept.
    QString userInfoFolder() const;

  private:
    QString path_;
};
