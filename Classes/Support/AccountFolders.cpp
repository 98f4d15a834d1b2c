/*
 * Turns the stored account folder into the paths of the account's files and subfolders by joining
 * strings; nothing is created or checked on disk.
 */
#include "Classes/Support/AccountFolders.h"

#include <QDir>

QString AccountFolders::filePath(const QString& name) const {
    return QDir(path_).filePath(name);
}

QString AccountFolders::voiceFolder() const {
    return filePath(QStringLiteral("VoiceFolder"));
}

QString AccountFolders::voiceFile(const QString& name) const {
    return QDir(voiceFolder()).filePath(name);
}

QString AccountFolders::sourceFolder() const {
    return filePath(QStringLiteral("SourceFolder"));
}

QString AccountFolders::userInfoFolder() const {
    return filePath(QStringLiteral("UserInfoFolder"));
}

QString AccountFolders::mediaFolder() const {
    // Joined by hand to keep the trailing slash.
    return path_ + QStringLiteral("/SourceFolder/");
}
