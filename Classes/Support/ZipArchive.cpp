/*
 * Unpacks a zip archive into a folder in two passes: first every entry's name, the declared sizes
 * and the entry count are checked, and only then are files written. Each file is written into a
 * temporary beside its target, and all of them are recorded in an Unpacking. Once every entry has
 * been read, `keep` renames them into place; if the archive is refused partway, `takeBack` removes
 * them along with the folders this call made. Writing goes through a second minizip handle, and
 * `password_` is shared by reading and writing; either close clears it.
 */
#include "Classes/Support/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr int kBlockSize = 4096;

// The buffer from `currentName` is NUL-terminated. Backslash separators become '/', so the checks
// below see "a\..\b" as "a/../b".
QString entryName(const std::vector<char>& raw) {
    QString name = QString::fromUtf8(raw.data());
    return name.replace('\\', '/');
}

// Whether an entry name stays inside the folder it is unpacked into.
bool isContainedName(const QString& name) {
    // An empty or absolute name is refused outright. Among relative names, "a//b/" passes, while
    // "a/../b" and "./" are refused, because ".." is a part or no part but "." is left.
    if (name.isEmpty() || name.startsWith('/')) {
        return false;
    }
    const QStringList parts = name.split('/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains("..");
}

// Whether `path` (which may not exist yet) resolves to a place outside `folder`.
bool leadsOutside(const QString& folder, const QString& path) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    QString probe = path;
    // Walks up to the nearest ancestor that exists, because canonicalFilePath resolves symbolic
    // links but is empty for a missing path. The walk stops at the filesystem root, whose parent
    // is itself.
    while (!QFileInfo::exists(probe) && probe != QFileInfo(probe).path()) {
        probe = QFileInfo(probe).path();
    }
    const QString resolved = QFileInfo(probe).canonicalFilePath();
    // A target folder that cannot be resolved counts as outside. For example, with folder /t and
    // path /t/a/b where /t/a is a link to /etc, the probe stops at /t/a and resolves to /etc,
    // which is neither /t nor under "/t/".
    return root.isEmpty() || (resolved != root && !resolved.startsWith(root + "/"));
}

// minizip gives the full year and a month counted from 0, so only the year is shifted for std::tm.
// tm_isdst -1 lets mktime decide daylight saving. A date it cannot represent gives -1.
std::time_t entryTime(const tm_unz& date) {
    std::tm local{};
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_mon = static_cast<int>(date.tm_mon);  // stored from 0
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void setModificationTime(const QString& path, std::time_t when) {
    // A date mktime could not convert is left alone, and the file keeps the time the rename gave
    // it.
    if (when == -1) {
        return;
    }
    // The access time and the modification time are both set to the entry's date.
    const timeval times[2] = {{when, 0}, {when, 0}};
    utimes(QFile::encodeName(path).constData(), times);
}

// The first call only learns the name's length. The buffer is then one byte longer and
// zero-filled, so the name read by the second call is always terminated.
bool currentName(unzFile archive, std::vector<char>* raw, unz_file_info* info) {
    if (unzGetCurrentFileInfo(archive, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    raw->assign(info->size_filename + 1, '\0');
    return unzGetCurrentFileInfo(archive, info, raw->data(), info->size_filename + 1, nullptr, 0,
                                 nullptr, 0) == UNZ_OK;
}

}  // namespace

ZipArchive::~ZipArchive() {
    UnzipCloseFile();
    CloseZipFile2();
}

// Every message is logged; the delegate is told only when one is set.
void ZipArchive::report(const QString& message) {
    qWarning("zip: %s", qUtf8Printable(message));
    if (delegate_ != nullptr) {
        delegate_->ErrorMessage(message);
    }
}

bool ZipArchive::UnzipOpenFile(const QString& path) {
    return UnzipOpenFile(path, QString());
}

bool ZipArchive::UnzipOpenFile(const QString& path, const QString& password) {
    // Closing any previous archive also clears the previous password before the new one is stored.
    UnzipCloseFile();
    password_ = password;
    unzip_ = unzOpen(QFile::encodeName(path).constData());
    return unzip_ != nullptr;
}

bool ZipArchive::UnzipCloseFile() {
    password_.clear();
    if (unzip_ == nullptr) {
        return true;
    }
    const bool closed = unzClose(unzip_) == UNZ_OK;
    unzip_ = nullptr;
    return closed;
}

void ZipArchive::setSizeLimits(qint64 maxEntryBytes, qint64 maxTotalBytes) {
    maxEntryBytes_ = maxEntryBytes;
    maxTotalBytes_ = maxTotalBytes;
}

// Checks every entry's name and the sizes the archive declares before anything is written.
bool ZipArchive::entriesAreAcceptable() {
    quint64 declaredTotal = 0;
    int entries = 0;
    for (int status = unzGoToFirstFile(unzip_); status == UNZ_OK;
         status = unzGoToNextFile(unzip_)) {
        if (++entries > maxEntries_) {
            report(QString("Refused the archive: it holds more than %1 entries").arg(maxEntries_));
            return false;
        }
        std::vector<char> raw;
        unz_file_info info{};
        if (!currentName(unzip_, &raw, &info)) {
            report("Error occurs while getting file info");
            return false;
        }
        if (!isContainedName(entryName(raw))) {
            report(QString("Refused the archive: the entry \"%1\" would be written outside the "
                           "target folder")
                       .arg(QString::fromUtf8(raw.data())));
            return false;
        }
        const quint64 declared = info.uncompressed_size;
        if (declared > static_cast<quint64>(std::max<qint64>(0, maxEntryBytes_))) {
            report(QString("Refused the archive: the entry \"%1\" unpacks to more than %2 bytes")
                       .arg(QString::fromUtf8(raw.data()))
                       .arg(maxEntryBytes_));
            return false;
        }
        declaredTotal += declared;
        if (declaredTotal > static_cast<quint64>(std::max<qint64>(0, maxTotalBytes_))) {
            report(QString("Refused the archive: it unpacks to more than %1 bytes")
                       .arg(maxTotalBytes_));
            return false;
        }
    }
    return true;
}

bool ZipArchive::UnzipFileTo(const QString& folder, bool overWrite) {
    if (unzip_ == nullptr) {
        report("Failed");
        return false;
    }
    if (!entriesAreAcceptable()) {
        return false;
    }
    if (unzGoToFirstFile(unzip_) != UNZ_OK) {
        report("Failed");
    }
    Unpacking unpacking;
    makeFolder(folder, unpacking);
    unpacking.entries = 0;  // the target folder itself is not the archive's
    bool failed = false;
    int status = UNZ_OK;
    // `unpackCurrentEntry` returns false only to refuse the whole archive, and then everything
    // made so far is taken back. An entry that fails alone only sets `failed`, and the loop goes
    // on.
    do {
        if (!unpackCurrentEntry(folder, overWrite, unpacking, &failed)) {
            takeBack(unpacking);
            return false;
        }
        status = unzGoToNextFile(unzip_);
    } while (status == UNZ_OK);
    // Targets are replaced only here, after every entry has been read, so a refused archive never
    // touches the files already in `folder`.
    keep(unpacking);
    // False when any single entry failed, even though the other entries have been moved into
    // place.
    return !failed;
}

bool ZipArchive::makeFolder(const QString& path, Unpacking& unpacking) {
    QStringList missing;
    // Collects the missing folders from the deepest upward; prepending puts the outermost first.
    // For /t/a/b with only /t present, the list is [/t/a, /t/a/b]. The check at the top guards
    // against a root that does not exist.
    for (QString probe = QDir::cleanPath(path); !QFileInfo::exists(probe);
         probe = QFileInfo(probe).path()) {
        missing.prepend(probe);
        if (probe == QFileInfo(probe).path()) {
            break;
        }
    }
    for (const QString& folder : missing) {
        if (unpacking.entries >= maxEntries_) {
            report(QString("Refused the archive: it unpacks to more than %1 entries")
                       .arg(maxEntries_));
            return false;
        }
        // Only folders this call actually created are recorded, so `takeBack` never removes one
        // that was already there.
        if (QDir().mkdir(folder)) {
            unpacking.createdFolders.append(folder);
            ++unpacking.entries;
        }
    }
    return true;
}

void ZipArchive::keep(const Unpacking& unpacking) {
    for (const StagedFile& file : unpacking.staged) {
        // Renaming within one folder replaces the target in one step. When the rename fails, the
        // temporary is removed and that entry is dropped without a message.
        if (::rename(QFile::encodeName(file.temporary).constData(),
                     QFile::encodeName(file.target).constData()) != 0) {
            ::unlink(QFile::encodeName(file.temporary).constData());
            continue;
        }
        setModificationTime(file.target, file.modified);
    }
}

void ZipArchive::takeBack(const Unpacking& unpacking) {
    for (const StagedFile& file : unpacking.staged) {
        ::unlink(QFile::encodeName(file.temporary).constData());
    }
    // Folders are removed in reverse order of creation, deepest first, so each one is empty by the
    // time rmdir reaches it. rmdir leaves any folder that still holds something.
    for (auto folder = unpacking.createdFolders.crbegin();
         folder != unpacking.createdFolders.crend(); ++folder) {
        QDir().rmdir(*folder);
    }
}

// Returning false refuses the archive. Returning true moves on to the next entry, with `*failed`
// set when only this entry was lost.
bool ZipArchive::unpackCurrentEntry(const QString& folder, bool overWrite, Unpacking& unpacking,
                                    bool* failed) {
    // The UTF-8 bytes are held in a local so that the pointer passed to minizip stays valid for
    // the call.
    const QByteArray password = password_.toUtf8();
    const int opened = password_.isEmpty()
                           ? unzOpenCurrentFile(unzip_)
                           : unzOpenCurrentFilePassword(unzip_, password.constData());
    if (opened != UNZ_OK) {
        report("Error occurs");
        return false;
    }
    std::vector<char> raw;
    unz_file_info info{};
    if (!currentName(unzip_, &raw, &info)) {
        report("Error occurs while getting file info");
        unzCloseCurrentFile(unzip_);
        return false;
    }
    const QString name = entryName(raw);
    const QString target = folder + "/" + name;
    const bool isFolder = name.endsWith('/');
    // A folder entry's own path is the folder to make; a file entry needs only its parent.
    const QString parent = isFolder ? target : QFileInfo(target).path();
    // Folders already in the target may be symbolic links: check where the path really leads
    // before creating anything along it.
    if (leadsOutside(folder, parent)) {
        report(QString("Refused the entry \"%1\": it leads outside the target folder").arg(name));
        unzCloseCurrentFile(unzip_);
        *failed = true;
        return true;
    }
    if (!makeFolder(parent, unpacking)) {
        unzCloseCurrentFile(unzip_);
        return false;
    }
    // Folder entries are made only through makeFolder above. For an existing file without
    // `overWrite`, the delegate decides; with no delegate, the file is replaced.
    if (isFolder || (QFileInfo::exists(target) && !overWrite && delegate_ != nullptr &&
                     !delegate_->OverWriteOperation(target))) {
        unzCloseCurrentFile(unzip_);
        return true;
    }
    // The temporary sits in the target's folder so that the rename in `keep` stays on one
    // filesystem. mkstemp replaces the X's and creates a new file, failing rather than opening an
    // existing one, so nothing is written through a link already at that name.
    QByteArray temporary = QFile::encodeName(target + ".unzip-XXXXXX");
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {  // a target that cannot be written is skipped without a message
        unzCloseCurrentFile(unzip_);
        return true;
    }
    ::fchmod(fd, 0644);
    // The count is checked before staging, so here the temporary has to be removed by hand;
    // `takeBack` does not know it.
    if (++unpacking.entries > maxEntries_) {
        report(QString("Refused the archive: it unpacks to more than %1 entries").arg(maxEntries_));
        ::close(fd);
        ::unlink(temporary.constData());
        unzCloseCurrentFile(unzip_);
        return false;
    }
    // Staged before copying, so that if the copy refuses the archive, `takeBack` also removes this
    // temporary.
    unpacking.staged.append({QFile::decodeName(temporary), target, entryTime(info.tmu_date)});
    bool entryFailed = false;
    const bool copied = copyCurrentEntry(fd, name, unpacking, &entryFailed);
    ::close(fd);
    if (entryFailed) {
        ::unlink(temporary.constData());
        // A partly written entry is removed and unstaged, so `keep` never moves it into place.
        unpacking.staged.removeLast();
        *failed = true;
    }
    return copied;
}

// Copies the open entry into `fd`; false when the archive must be refused as a whole, `failed`
// when only this entry could not be unpacked.
bool ZipArchive::copyCurrentEntry(int fd, const QString& name, Unpacking& unpacking, bool* failed) {
    char buffer[kBlockSize];
    qint64 entryBytes = 0;
    int read = 0;
    // Limits are checked on the bytes actually inflated, not the declared sizes, because headers
    // can understate them.
    while ((read = unzReadCurrentFile(unzip_, buffer, kBlockSize)) > 0) {
        entryBytes += read;
        unpacking.totalBytes += read;
        if (entryBytes > maxEntryBytes_ || unpacking.totalBytes > maxTotalBytes_) {
            report(QString("Refused the archive: it unpacks to more than its limits allow (the "
                           "entry \"%1\")")
                       .arg(name));
            unzCloseCurrentFile(unzip_);
            // The entry is closed here, because the caller returns at once without closing it.
            return false;
        }
        // A short write counts as a failure too. The loop stops with `read` still positive, so the
        // checksum below is not judged.
        if (::write(fd, buffer, static_cast<size_t>(read)) != read) {
            report("Failed to write " + unpacking.staged.last().target);
            *failed = true;
            break;
        }
    }
    // A negative value is a minizip error code, for example a wrong password or corrupt data.
    if (read < 0) {
        report("Failed to reading zip file");
        *failed = true;
    }
    // minizip stops at the size the headers declare: a checksum that fails there means the
    // headers lie about the entry.
    if (unzCloseCurrentFile(unzip_) == UNZ_CRCERROR && read == 0) {
        report(
            QString("Refused the archive: the entry \"%1\" does not match its header").arg(name));
        return false;
    }
    return true;
}

bool ZipArchive::CreateZipFile2(const QString& path) {
    return CreateZipFile2(path, QString());
}

bool ZipArchive::CreateZipFile2(const QString& path, const QString& password) {
    // Any archive being written is closed first, which clears its password, and then the new
    // password is stored.
    CloseZipFile2();
    password_ = password;
    // APPEND_STATUS_CREATE starts a new archive, replacing any file already at `path`.
    zip_ = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    return zip_ != nullptr;
}

bool ZipArchive::addFileToZip(const QString& file, const QString& newname) {
    QFile source(file);
    if (zip_ == nullptr || !source.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The whole file is read into memory, both to compute the checksum first and to write it in
    // one call.
    const QByteArray data = source.readAll();
    zip_fileinfo info{};
    const QDateTime modified = QFileInfo(file).lastModified();
    info.tmz_date.tm_sec = static_cast<uInt>(modified.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(modified.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(modified.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(modified.date().day());
    // Qt counts months from 1 while minizip counts from 0; the year stays in full.
    info.tmz_date.tm_mon = static_cast<uInt>(modified.date().month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(modified.date().year());
    const QByteArray name = newname.toUtf8();
    const QByteArray password = password_.toUtf8();
    // The checksum has to be known before the data is written: minizip uses the value passed here
    // for the encryption header when a password is given.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
    // -MAX_WBITS makes zlib write raw deflate data without its own header, as zip entries require.
    if (zipOpenNewFileInZip3(zip_, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                             Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                             Z_DEFAULT_STRATEGY,
                             password_.isEmpty() ? nullptr : password.constData(), crc) != ZIP_OK) {
        return false;
    }
    const bool written =
        zipWriteInFileInZip(zip_, data.constData(), static_cast<unsigned>(data.size())) == ZIP_OK;
    // The entry is closed even when the write failed; the call succeeds only if both steps did.
    return zipCloseFileInZip(zip_) == ZIP_OK && written;
}

bool ZipArchive::CloseZipFile2() {
    password_.clear();
    // Unlike UnzipCloseFile, this returns false when no archive is open for writing.
    if (zip_ == nullptr) {
        return false;
    }
    const bool closed = zipClose(zip_, nullptr) == ZIP_OK;
    zip_ = nullptr;
    return closed;
}

QDateTime ZipArchive::Date1980() {
    return QDateTime(QDate(1980, 1, 1), QTime(0, 0));
}
