#pragma once

#include <QString>

namespace coredata {

// What the files of an SQLite store in write-ahead-log mode say before SQLite opens them, read
// from their headers and the log's frame headers and checksums only (no page of the tables is
// read, so a large store costs no more than a small one; the log is read whole, as SQLite's own
// recovery does after a crash). SQLite itself takes an empty file for a new database and
// silently skips a log whose committed changes it cannot read; both are found here.
class StoreFileCheck {
  public:
    enum class Finding {
        Sound,         // nothing the checks can see is wrong (or there is no file yet)
        Empty,         // the store's file holds no byte
        NotADatabase,  // its header is not a database's
        CutShort,      // pages the store counts are in neither the file nor the committed log
        LogDamaged,    // the log holds committed changes that cannot be read
    };
    struct Result {
        Finding finding = Finding::Sound;
        QString detail;  // what was found, for the log
    };

    // Checks the store at `path` and its log `path`-wal. A log's damage is found only where it
    // cost committed changes: an unfinished last transaction (a crash while writing) is sound.
    static Result inspect(const QString& path);
};

}  // namespace coredata
