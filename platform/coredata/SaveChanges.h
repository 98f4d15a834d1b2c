#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantHash>

#include <vector>

namespace coredata {

// One row written by a save: its entity, its row id and, for an inserted row, every value it
// has; for an updated row, the values of the attributes the save wrote; for a deleted row none.
struct RowChange {
    QString entityName;
    qint64 rowId = 0;
    QVariantHash values;
};

// What one save wrote to a store, as plain values: unlike the objects of a did-save notice it
// may be handed to another thread and merged into a context there.
struct SaveChanges {
    QString storePath;
    std::vector<RowChange> inserted;
    std::vector<RowChange> updated;
    std::vector<RowChange> deleted;
};

}  // namespace coredata

Q_DECLARE_METATYPE(coredata::SaveChanges)
