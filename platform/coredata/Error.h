#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace coredata {

class ManagedObject;

// A failure of the database stand-in: a code (below, or SQLite's extended result code for an
// error reported by SQLite) and a readable message. Adding a store reports only the codes below.
struct Error {
    enum Code {
        StoreOpenFailed = 1,
        StoreNewerThanModel = 2,
        ModelMismatch = 3,
        InvalidPredicate = 4,
        UnknownEntity = 5,
        UnknownKey = 6,
        NoStore = 7,
        // A save found rows changed or deleted by another connection since this context read
        // them; nothing was written. The rows are in `conflictingObjects`: refresh them
        // (ManagedObjectContext::refreshObject) and save again, or drop the changes.
        SaveConflict = 8,
        // The store's file is no database, or a damaged one: its bytes are left as they are.
        StoreDamaged = 9,
    };
    Error() = default;
    Error(int code, QString message, std::vector<std::shared_ptr<ManagedObject>> conflicts = {})
        : code(code), message(std::move(message)), conflictingObjects(std::move(conflicts)) {}

    int code = 0;
    QString message;
    std::vector<std::shared_ptr<ManagedObject>> conflictingObjects;
};

}  // namespace coredata
