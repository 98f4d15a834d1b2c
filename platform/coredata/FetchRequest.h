#pragma once

#include "platform/coredata/Predicate.h"

#include <QString>

#include <vector>

namespace coredata {

// One sort key of a fetch.
struct SortDescriptor {
    QString key;
    bool ascending = true;
};

// What a fetch asks for: an entity, an optional predicate, sort keys (rows that tie come in
// store order, the order in which they were inserted, or its reverse when the last key is
// descending; all rows without sort keys come in store order), and an optional window of the
// result.
struct FetchRequest {
    QString entityName;
    Predicate predicate;
    std::vector<SortDescriptor> sortDescriptors;
    int fetchOffset = 0;
    int fetchLimit = 0;  // 0: no limit
    // False: only what the store holds is matched, as it was last saved; a row changed but not
    // yet saved in this context still comes as this context's object, with its unsaved values.
    // It spares the copy of the unsaved rows into a temporary table that each fetch otherwise
    // makes: for a writer that keeps track of the rows it has not saved yet.
    bool includesPendingChanges = true;
};

}  // namespace coredata
