#pragma once

#include "Classes/AppCore/ZipArchiveDelegate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Reads zip archives into a folder and writes new ones. Unpacking refuses an archive that has
// an entry whose name is empty, absolute, or climbs out of the target folder (".."), before
// anything is written; files are never written through symbolic links.
class ZipArchive {
  public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens an archive for reading (with a password for encrypted entries).
    bool UnzipOpenFile(const QString& path);
    bool UnzipOpenFile(const QString& path, const QString& password);
    // Unpacks every entry into `folder`; existing files are replaced when `overWrite` is set or
    // the delegate allows it. False when the archive is refused or an entry cannot be read.
    bool UnzipFileTo(const QString& folder, bool overWrite);
    // Closes the archive opened for reading; true also when none was open.
    bool UnzipCloseFile();

    // Creates a new archive (entries encrypted with `password` when given).
    bool CreateZipFile2(const QString& path);
    bool CreateZipFile2(const QString& path, const QString& password);
    // Adds the bytes of `file` under the entry name `newname`, deflated.
    bool addFileToZip(const QString& file, const QString& newname);
    bool CloseZipFile2();

    void setDelegate(ZipArchiveDelegate* delegate) { delegate_ = delegate; }
    ZipArchiveDelegate* delegate() const { return delegate_; }
    // 1 January 1980, the earliest date an archive can hold.
    static QDateTime Date1980();

  private:
    bool entryNamesAreSafe();
    bool unpackCurrentEntry(const QString& folder, bool overWrite, bool* failed);
    void report(const QString& message);

    void* zip_ = nullptr;
    void* unzip_ = nullptr;
    QString password_;
    ZipArchiveDelegate* delegate_ = nullptr;
};
