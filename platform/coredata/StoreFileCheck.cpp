#include "platform/coredata/StoreFileCheck.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace coredata {
namespace {

// The database file's header (SQLite's file format, section 1.3).
constexpr int kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr int kPageSizeAt = 16;
constexpr int kChangeCounterAt = 24;
constexpr int kPageCountAt = 28;
constexpr int kValidForAt = 92;

// The write-ahead log's header and frame headers (section 4.1).
constexpr int kLogHeaderSize = 32;
constexpr int kFrameHeaderSize = 24;
constexpr quint32 kLogMagic = 0x377f0682;  // the low bit says the checksums' byte order
constexpr quint32 kLogVersion = 3007000;

quint32 bigEndian32(const char* bytes) {
    return qFromBigEndian<quint32>(bytes);
}

bool validPageSize(quint32 size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// SQLite's log checksum: the bytes as 32-bit words in the log's byte order, two running sums.
struct Checksum {
    bool bigEndianWords = false;
    quint32 first = 0;
    quint32 second = 0;

    void add(const char* bytes, qsizetype length) {
        for (qsizetype at = 0; at + 8 <= length; at += 8) {
            const quint32 a = bigEndianWords ? qFromBigEndian<quint32>(bytes + at)
                                             : qFromLittleEndian<quint32>(bytes + at);
            const quint32 b = bigEndianWords ? qFromBigEndian<quint32>(bytes + at + 4)
                                             : qFromLittleEndian<quint32>(bytes + at + 4);
            first += a + second;
            second += b + first;
        }
    }
    bool matches(const char* stored) const {
        return bigEndian32(stored) == first && bigEndian32(stored + 4) == second;
    }
};

// What the log holds that SQLite will replay, and whether it holds committed changes it will not.
struct LogScan {
    bool damaged = false;
    QString detail;
    quint32 pageCount = 0;  // the store's size at the last readable commit; 0 without one
    std::unordered_set<quint32> pages;  // the pages that readable commits wrote
};

LogScan scanLog(const QString& path) {
    LogScan scan;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        return scan;
    }
    const QByteArray header = file.read(kLogHeaderSize);
    const quint32 magic = header.size() == kLogHeaderSize ? bigEndian32(header.constData()) : 0;
    const quint32 pageSize =
        header.size() == kLogHeaderSize ? bigEndian32(header.constData() + 8) : 0;
    Checksum checksum{(magic & 1) != 0};
    checksum.add(header.constData(), kLogHeaderSize - 8);
    const bool headerSound = (magic & ~1u) == kLogMagic &&
                             bigEndian32(header.constData() + 4) == kLogVersion &&
                             validPageSize(pageSize) && checksum.matches(header.constData() + 24);
    if (!headerSound) {
        // SQLite ignores the whole log then; a log that holds a frame held changes.
        if (file.size() >= kLogHeaderSize + kFrameHeaderSize + 512) {
            scan.damaged = true;
            scan.detail =
                QStringLiteral("the log's header is damaged (%1 bytes ignored)").arg(file.size());
        }
        return scan;
    }
    const char* salts = header.constData() + 16;
    QByteArray frame(kFrameHeaderSize + qsizetype(pageSize), Qt::Uninitialized);
    std::vector<quint32> uncommitted;
    qint64 index = 0;
    for (;; ++index) {
        if (file.read(frame.data(), frame.size()) != frame.size()) {
            return scan;  // the end, or a frame cut short by a crash while it was written
        }
        // SQLite replays frames up to the first that is not of this generation of the log
        // (an earlier one's frames follow after a restart) or does not add up.
        const char* bytes = frame.constData();
        if (bigEndian32(bytes) == 0 || std::memcmp(bytes + 8, salts, 8) != 0) {
            break;
        }
        checksum.add(bytes, 8);
        checksum.add(bytes + kFrameHeaderSize, qsizetype(pageSize));
        if (!checksum.matches(bytes + 16)) {
            break;
        }
        const quint32 page = bigEndian32(bytes);
        uncommitted.push_back(page);
        if (const quint32 committedSize = bigEndian32(bytes + 4); committedSize != 0) {
            scan.pages.insert(uncommitted.begin(), uncommitted.end());
            uncommitted.clear();
            scan.pageCount = committedSize;
        }
    }
    // Where a later frame of this generation ends a transaction, that transaction had been
    // committed: it and any before it since the frame that stopped the replay are lost.
    const qint64 damagedFrame = index;
    for (++index; file.read(frame.data(), kFrameHeaderSize) == kFrameHeaderSize; ++index) {
        if (std::memcmp(frame.constData() + 8, salts, 8) == 0 &&
            bigEndian32(frame.constData() + 4) != 0) {
            scan.damaged = true;
            scan.detail = QStringLiteral(
                              "frame %1 of the log is damaged; the commit in frame %2 after it "
                              "cannot be read")
                              .arg(damagedFrame)
                              .arg(index);
            return scan;
        }
        if (!file.seek(file.pos() + qint64(pageSize))) {
            break;
        }
    }
    return scan;
}

StoreFileCheck::Result found(StoreFileCheck::Finding finding, const QString& path,
                             const QString& detail) {
    return {finding, QStringLiteral("%1: %2").arg(path, detail)};
}

}  // namespace

StoreFileCheck::Result StoreFileCheck::inspect(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return {};  // a new store, or one SQLite will say it cannot open
    }
    const qint64 size = file.size();
    if (size == 0) {
        return found(Finding::Empty, path, QStringLiteral("the file is empty"));
    }
    const QByteArray header = file.read(kHeaderSize);
    file.close();
    if (std::memcmp(header.constData(), kMagic, qMin<qsizetype>(header.size(), sizeof kMagic)) !=
        0) {
        return found(Finding::NotADatabase, path, QStringLiteral("the file is not a database"));
    }
    if (header.size() < kHeaderSize) {
        return found(Finding::CutShort, path,
                     QStringLiteral("the file ends inside its header (%1 bytes)").arg(size));
    }
    const quint16 storedPageSize = qFromBigEndian<quint16>(header.constData() + kPageSizeAt);
    const quint32 pageSize = storedPageSize == 1 ? 65536 : storedPageSize;
    if (!validPageSize(pageSize)) {
        return found(Finding::NotADatabase, path,
                     QStringLiteral("the header's page size %1 is no page size").arg(pageSize));
    }
    const LogScan log = scanLog(path + QStringLiteral("-wal"));
    if (log.damaged) {
        return found(Finding::LogDamaged, path, log.detail);
    }
    // The store's size: as its last readable commit in the log left it, else as the header
    // says (when the header's count is kept up to date), else the file's.
    const quint32 filePages = quint32(size / pageSize);
    const quint32 headerPages = bigEndian32(header.constData() + kPageCountAt);
    const bool headerCountValid =
        headerPages != 0 && std::memcmp(header.constData() + kChangeCounterAt,
                                        header.constData() + kValidForAt, 4) == 0;
    const quint32 pageCount = log.pageCount != 0 ? log.pageCount
                              : headerCountValid ? headerPages
                                                 : filePages;
    for (quint32 page = filePages + 1; page <= pageCount; ++page) {
        if (log.pages.count(page) == 0) {
            return found(Finding::CutShort, path,
                         QStringLiteral("the file holds %1 of the store's %2 pages, and page %3 "
                                        "is not in its log either")
                             .arg(filePages)
                             .arg(pageCount)
                             .arg(page));
        }
    }
    return {};
}

}  // namespace coredata
