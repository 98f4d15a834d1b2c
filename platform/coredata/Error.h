#pragma once

#include <QString>

namespace coredata {

// A failure of the database stand-in: a code (below, or SQLite's extended result code for an
// error reported by SQLite) and a readable message.
struct Error {
    enum Code {
        StoreOpenFailed = 1,
        StoreNewerThanModel = 2,
        ModelMismatch = 3,
        InvalidPredicate = 4,
        UnknownEntity = 5,
        UnknownKey = 6,
        NoStore = 7,
    };
    int code = 0;
    QString message;
};

}  // namespace coredata
