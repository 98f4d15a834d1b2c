/*
 * Runs one SQL statement against a SQLite file opened read-only and turns each result row into one
 * text with its columns joined by '|'. The 5000 ms busy timeout lets the read wait while another
 * connection holds a lock instead of failing at once. A statement that cannot be prepared gives a
 * single "error: " row. A file that cannot be opened gives an empty list.
 */
#include "tests/support/window/DatabaseRows.h"

#include <sqlite3.h>

namespace mireval::test {

QStringList readRows(const QString& path, const QString& select) {
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, select.toUtf8().constData(), -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    columns << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
                rows << columns.join('|');
            }
        } else {
            rows << QStringLiteral("error: ") + sqlite3_errmsg(db);
        }
        // sqlite3_finalize on a null statement does nothing, so this runs after either branch.
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return rows;
}

}  // namespace mireval::test
