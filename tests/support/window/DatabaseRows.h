#pragma once

#include <QString>
#include <QStringList>

namespace mireval::test {

// The rows that `select` finds in the SQLite file at `path`, read through a connection of their
// own (as another program would), one text per row with the columns joined by '|'; a single
// "error: ..." row when the statement cannot run.
QStringList readRows(const QString& path, const QString& select);

}  // namespace mireval::test
