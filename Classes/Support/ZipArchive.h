#pragma once

#include "Classes/Support/ZipArchiveDelegate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <ctime>

// Reads zip archives into a folder and writes new ones. Unpacking refuses an archive that has
// an entry whose name is empty, absolute, or climbs out of the target folder (".."), or that
// declares more bytes or entries than the limits allow, before anything is written; one that
// unpacks to more than its headers declared, or than the limits allow (folders made for entry
// names count as entries), is refused when that shows and what it had unpacked is taken back. Files
// are never written through symbolic links.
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
    // the delegate allows it. False when the archive is refused (and then nothing of it is left
    // in `folder`) or an entry cannot be read.
    bool UnzipFileTo(const QString& folder, bool overWrite);
    // The most bytes one entry, and all entries together, may unpack to.
    void setSizeLimits(qint64 maxEntryBytes, qint64 maxTotalBytes);
    static constexpr qint64 kDefaultMaxEntryBytes = qint64(32) << 20;
    static constexpr qint64 kDefaultMaxTotalBytes = qint64(128) << 20;
    // The most files and folders an archive may unpack to: each costs a block of the disk and
    // a name in its folder however few bytes it holds.
    void setEntryLimit(int maxEntries) { maxEntries_ = maxEntries; }
    static constexpr int kDefaultMaxEntries = 256;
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
    // An entry unpacked into a temporary file beside its target, moved there once the whole
    // archive has been read.
    struct StagedFile {
        QString temporary;
        QString target;
        std::time_t modified;
    };
    // What one UnzipFileTo call has made so far, kept or taken back as a whole.
    struct Unpacking {
        QStringList createdFolders;
        QList<StagedFile> staged;
        qint64 totalBytes = 0;
        int entries = 0;  // files and folders made
    };

    bool entriesAreAcceptable();
    bool unpackCurrentEntry(const QString& folder, bool overWrite, Unpacking& unpacking,
                            bool* failed);
    bool copyCurrentEntry(int fd, const QString& name, Unpacking& unpacking, bool* failed);
    // Makes the folders of `path` that are missing; false when that would make more entries
    // than the limit allows.
    bool makeFolder(const QString& path, Unpacking& unpacking);
    void keep(const Unpacking& unpacking);
    void takeBack(const Unpacking& unpacking);
    void report(const QString& message);

    void* zip_ = nullptr;
    void* unzip_ = nullptr;
    QString password_;
    ZipArchiveDelegate* delegate_ = nullptr;
    qint64 maxEntryBytes_ = kDefaultMaxEntryBytes;
    qint64 maxTotalBytes_ = kDefaultMaxTotalBytes;
    int maxEntries_ = kDefaultMaxEntries;
};
