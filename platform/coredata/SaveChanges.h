#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <vector>

namespace coredata {

// One row written by a save: its entity, its row id, its values as the save left them (one for
// each attribute of the entity, in the entity's order; none for a deleted row) and which of them
// the save wrote: for an inserted row every one that has a value, for an updated row those that
// changed. The values are shared with the saved object until it changes again: a save copies
// none of them.
struct RowChange {
    QString entityName;
    qint64 rowId = 0;
    QVariantList values;
    std::vector<size_t> written;  // indexes into `values`, rising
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
