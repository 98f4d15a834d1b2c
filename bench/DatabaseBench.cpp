// Times the local database on 100,000 messages: inserting them, fetching them, and loading the
// conversation list, each in wall and thread CPU time beside the same work through prepared
// statements of SQLite's C API on a copy of the same schema; then three cases beside the same
// work through the C API: fetching all messages, a main-thread fetch (with an unsaved change)
// while a background writer keeps saving at the context's rate, and a live list of 16,000 rows
// that receives one change per save. Every reference connection has the store's settings (write-
// ahead log, synchronous NORMAL, foreign keys), reads dates as the store does, in UTC, and reads
// every column of a message that the context reads into a fetched one.
// A reference that fails stops the bench. Run by hand: database_bench [message count].
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"

#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageTabel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <time.h>

namespace {

// Messages go to contacts round-robin (i % 200), so 100,000 messages give 500 to each contact,
// jid(7)'s conversation included.
constexpr int kContacts = 200;
constexpr int kRooms = 20;

// Zero-pads the contact number to four digits: jid(7) is "13800000007@bench".
QString jid(int contact) {
    return QString("1380000%1@bench").arg(contact, 4, 10, QChar('0'));
}

// Wall time of the work, from the elapsed timer's nanoseconds, in ms.
double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Prints the label padded to 52 columns and returns the time, so callers can build ratios from it.
double timed(const char* label, const std::function<void()>& work) {
    const double ms = elapsedMs(work);
    std::printf("  %-52s %10.1f ms\n", label, ms);
    return ms;
}

// Inserts every message into the context and writes them all with one save; a failed save ends the
// program. The send time is 1700000000 s plus i seconds, which the C API reference writes as the
// same instant in ms.
void insertMessages(DBManager& db, int count) {
    auto* context = db.objectContext();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    for (int i = 0; i < count; ++i) {
        auto message =
            std::static_pointer_cast<MessageTabel>(context->insertNewObject("MessageTabel"));
        message->setUserJid(jid(i % kContacts));
        message->setFromChatRoom(false);
        message->setMessageFrom(i % 2 == 0);
        message->setMessageType(0);
        message->setMessageStatus(5);
        message->setMessageText(QString("message number %1").arg(i));
        message->setSendTime(start.addSecs(i));
    }
    coredata::Error error;
    if (!context->save(&error)) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(error.message));
        std::exit(1);
    }
}

// 200 contacts, the even-numbered ones recent and none blocked, plus 20 rooms with roomType r % 6.
// The save's error is not checked.
void insertConversationList(DBManager& db) {
    for (int c = 0; c < kContacts; ++c) {
        db.insertNewRecodeToTable("ContactsTable", {{"UserJid", jid(c)},
                                                    {"RecentContacts", c % 2 == 0},
                                                    {"InBlackList", false},
                                                    {"LastMessage", "hi"}});
    }
    for (int r = 0; r < kRooms; ++r) {
        auto room = std::static_pointer_cast<ChatRoomTable>(
            db.insertNewRecodeToTable("ChatRoomTable", {{"RoomJid", QString("rm%1").arg(r)}}));
        room->setRoomType(r % 6);
    }
    coredata::Error error;
    db.objectContext()->save(&error);
}

// Returns an empty list when the manager leaves the rows unset; the error is dropped, so callers
// see a failure only as zero rows.
coredata::ObjectList fetch(DBManager& db, const QString& entity,
                           const coredata::Predicate& predicate,
                           const std::vector<coredata::SortDescriptor>& sort = {}) {
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    db.findObjectsInEntityWithPredicate(entity, predicate, sort, rows, error);
    return rows ? std::move(*rows) : coredata::ObjectList{};
}

size_t fetchCount(DBManager& db, const QString& entity, const coredata::Predicate& predicate,
                  const std::vector<coredata::SortDescriptor>& sort = {}) {
    return fetch(db, entity, predicate, sort).size();
}

// The store's connection settings, for every reference connection.
constexpr const char* kStoreSettings = "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;";

// A reference that failed measured nothing: the bench stops instead of printing its time.
[[noreturn]] void referenceFailed(const char* what) {
    std::fprintf(stderr, "reference failed: %s\n", what);
    std::exit(1);
}

// A copy of the open store as its connections see it (the pages still in its write-ahead log
// included), in the store's journal mode.
void copyStore(const QString& from, const QString& to) {
    // The source is opened read-only; through its connection the backup sees the pages still in
    // the write-ahead log as well.
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    bool copied = sqlite3_open_v2(from.toUtf8().constData(), &source, SQLITE_OPEN_READONLY,
                                  nullptr) == SQLITE_OK &&
                  sqlite3_open(to.toUtf8().constData(), &target) == SQLITE_OK;
    if (copied) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        // A step count of −1 copies every page in one step, which reports SQLITE_DONE when the
        // copy is complete.
        copied = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        // finish is called before copied is tested, so the backup is released even when the step
        // failed; finish on a null backup does nothing.
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
        // The journal mode is stored in the database file, so the copy keeps WAL for every later
        // connection to it.
        copied = copied && sqlite3_exec(target, "PRAGMA journal_mode = WAL", nullptr, nullptr,
                                        nullptr) == SQLITE_OK;
    }
    // Both handles are closed whether or not the opens succeeded, because sqlite3_open can hand
    // back a handle even when it fails; closing null does nothing.
    sqlite3_close_v2(target);
    sqlite3_close_v2(source);
    if (!copied) {
        referenceFailed("cannot copy the store for the C API's reference");
    }
}

// The same statements through SQLite's C API, for the reference figures; any failing call
// stops the bench.
class RawDatabase {
  public:
    // Opens read-write without the create flag, so the file must already exist: the copy made by
    // copyStore, or the store itself.
    explicit RawDatabase(const QString& path) {
        check(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr));
        // While another connection holds the write lock, a statement waits up to 5 s; after that,
        // a busy error stops the bench through check.
        sqlite3_busy_timeout(db_, 5000);
        exec(kStoreSettings);
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
        return statement;
    }
    void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    // Runs a write statement to its end and makes it ready for the next values.
    void step(sqlite3_stmt* statement) {
        // The statement is reset before its result is judged, so it can be bound again even when
        // the bench is about to stop; SQLITE_ROW or any error is passed to check and stops the
        // bench.
        const int result = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (result != SQLITE_DONE) {
            check(result);
        }
    }

  private:
    // Every code other than SQLITE_OK stops the bench, which is why step treats SQLITE_DONE
    // itself. errstr covers an open that left no handle at all.
    void check(int result) const {
        if (result != SQLITE_OK) {
            referenceFailed(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result));
        }
    }

    sqlite3* db_ = nullptr;
};

// A row read through the C API into the values a message object keeps: every column the
// context reads into a fetched message.
struct RawMessage {
    qint64 rowId = 0;
    QString userJid;
    QString roomJid;
    qint64 fromChatRoom = 0;
    qint64 messageFrom = 0;
    qint64 messageType = 0;
    qint64 messageStatus = 0;
    QString messageText;
    QDateTime sendTime;
    QString sendFilePath;
    QString fileHashValue;
    QString fileName;
    qint64 fileSize = 0;
    double uploadProgress = 0;
    qint64 isHistoryMsg = 0;
    QString messageId;
};

QString textColumn(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column))
                           : QString();
}

size_t rawFetchMessages(sqlite3_stmt* query, std::vector<std::shared_ptr<RawMessage>>& rows) {
    // One column for the primary key plus every attribute of the message entity, computed once. If
    // an attribute is added to the entity without a column in kRawMessageColumns, the bench stops
    // instead of comparing unequal work.
    static const size_t contextColumns = 1 + MessageTabel::entityDescription().attributes().size();
    if (size_t(sqlite3_column_count(query)) != contextColumns) {
        referenceFailed("the C API reads other columns of a message than the context");
    }
    rows.clear();
    // The loop ends at the first step that is not a row. If that step was an error, the reset
    // below returns its code.
    while (sqlite3_step(query) == SQLITE_ROW) {
        auto row = std::make_shared<RawMessage>();
        row->rowId = sqlite3_column_int64(query, 0);
        row->userJid = textColumn(query, 1);
        row->roomJid = textColumn(query, 2);
        row->fromChatRoom = sqlite3_column_int64(query, 3);
        row->messageFrom = sqlite3_column_int64(query, 4);
        row->messageType = sqlite3_column_int64(query, 5);
        row->messageStatus = sqlite3_column_int64(query, 6);
        row->messageText = textColumn(query, 7);
        // Column 8 holds milliseconds since the epoch, read in UTC as the store reads it.
        static const QTimeZone utc = QTimeZone::utc();
        row->sendTime = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(query, 8), utc);
        row->sendFilePath = textColumn(query, 9);
        row->fileHashValue = textColumn(query, 10);
        row->fileName = textColumn(query, 11);
        row->fileSize = sqlite3_column_int64(query, 12);
        row->uploadProgress = sqlite3_column_double(query, 13);
        row->isHistoryMsg = sqlite3_column_int64(query, 14);
        row->messageId = textColumn(query, 15);
        rows.push_back(std::move(row));
    }
    if (sqlite3_reset(query) != SQLITE_OK) {
        referenceFailed(sqlite3_errmsg(sqlite3_db_handle(query)));
    }
    return rows.size();
}

// The column order matches the indexes 0 to 15 that rawFetchMessages reads: primary key, jids,
// flags, text, time, file fields, history flag, id.
constexpr const char* kRawMessageColumns =
    "SELECT \"Z_PK\", \"UserJid\", \"RoomJid\", \"FromChatRoom\", \"MessageFrom\", "
    "\"MessageType\", \"MessageStatus\", \"MessageText\", \"SendTime\", \"SendFilePath\", "
    "\"FileHashValue\", \"FileName\", \"FileSize\", \"UploadProgress\", \"isHistoryMsg\", "
    "\"MessageId\" FROM \"MessageTabel\"";

// Wall and this thread's CPU time of some work, in ms.
struct Took {
    // Both fields start at 1e9 so the first atMost call takes the measured values. The minimum is
    // taken per field, so the best wall and the best CPU can come from different rounds.
    double wall = 1e9;
    double cpu = 1e9;
    void atMost(const Took& other) {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
    }
};

// CPU time of the calling thread only, so the background threads' work is not counted in any CPU
// figure.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The CPU readings bracket the wall timer, so both figures cover the same work.
Took took(const std::function<void()>& work) {
    const double cpuStart = threadCpuMs();
    const double wall = elapsedMs(work);
    return {wall, threadCpuMs() - cpuStart};
}

// Every column of every row a statement reads, as a context keeps a row's values.
size_t rawFetchRows(sqlite3_stmt* query, std::vector<QVariantList>& rows) {
    // An integer is kept as qint64 and null as an invalid QVariant; any other type, a real number
    // included, is kept as text.
    rows.clear();
    const int columns = sqlite3_column_count(query);
    while (sqlite3_step(query) == SQLITE_ROW) {
        QVariantList values;
        values.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(query, column)) {
                case SQLITE_INTEGER:
                    values.push_back(qint64(sqlite3_column_int64(query, column)));
                    break;
                case SQLITE_NULL:
                    values.push_back(QVariant());
                    break;
                default:
                    values.push_back(textColumn(query, column));
            }
        }
        rows.push_back(std::move(values));
    }
    if (sqlite3_reset(query) != SQLITE_OK) {
        referenceFailed(sqlite3_errmsg(sqlite3_db_handle(query)));
    }
    return rows.size();
}

// The work of the first figures through prepared statements of SQLite's C API, on `path` (a
// copy of the store's empty schema): the same messages inserted in one transaction, then, on a
// connection of its own as the context's reads are after its reset, every message read into
// row objects, one conversation, and the conversation list's contacts and rooms.
struct FirstFigures {
    Took insert;
    Took fetchAll;
    Took conversation;
    Took list;
};

// The writing connection lives in its own block and is closed before a new connection reads, as
// the context reads from the file after its reset.
FirstFigures referenceFirstFigures(const QString& path, int count) {
    FirstFigures figures;
    {
        RawDatabase raw(path);
        sqlite3_stmt* insert = raw.prepare(
            "INSERT INTO \"MessageTabel\" (\"UserJid\", \"FromChatRoom\", \"MessageFrom\", "
            "\"MessageType\", \"MessageStatus\", \"MessageText\", \"SendTime\") "
            "VALUES (?1, 0, ?2, 0, 5, ?3, ?4)");
        figures.insert = took([&] {
            // BEGIN IMMEDIATE takes the write lock at once, and all count inserts commit together,
            // matching the context's single save.
            raw.exec("BEGIN IMMEDIATE");
            for (int i = 0; i < count; ++i) {
                const QByteArray user = jid(i % kContacts).toUtf8();
                const QByteArray text = QString("message number %1").arg(i).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so the QByteArrays may die at the
                // end of the iteration.
                sqlite3_bind_text(insert, 1, user.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 2, i % 2 == 0 ? 1 : 0);
                sqlite3_bind_text(insert, 3, text.constData(), -1, SQLITE_TRANSIENT);
                // The same instant as the context's start.addSecs(i), in ms: for i = 0 that is
                // 1,700,000,000,000.
                sqlite3_bind_int64(insert, 4, (1700000000LL + i) * 1000);
                raw.step(insert);
            }
            raw.exec("COMMIT");
        });
        sqlite3_finalize(insert);
        // The contact and room rows go in outside the timed work, in a second transaction, so the
        // list query finds the same 200 contacts and 20 rooms as the context.
        sqlite3_stmt* contact = raw.prepare(
            "INSERT INTO \"ContactsTable\" (\"UserJid\", \"RecentContacts\", \"InBlackList\", "
            "\"LastMessage\") VALUES (?1, ?2, 0, 'hi')");
        sqlite3_stmt* room = raw.prepare(
            "INSERT INTO \"ChatRoomTable\" (\"RoomJid\", \"roomType\") VALUES (?1, ?2)");
        raw.exec("BEGIN IMMEDIATE");
        for (int c = 0; c < kContacts; ++c) {
            const QByteArray user = jid(c).toUtf8();
            sqlite3_bind_text(contact, 1, user.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(contact, 2, c % 2 == 0 ? 1 : 0);
            raw.step(contact);
        }
        for (int r = 0; r < kRooms; ++r) {
            const QByteArray name = QString("rm%1").arg(r).toUtf8();
            sqlite3_bind_text(room, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(room, 2, r % 6);
            raw.step(room);
        }
        raw.exec("COMMIT");
        sqlite3_finalize(contact);
        sqlite3_finalize(room);
    }
    RawDatabase raw(path);
    std::vector<std::shared_ptr<RawMessage>> messages;
    sqlite3_stmt* all =
        raw.prepare((std::string(kRawMessageColumns) + " ORDER BY \"Z_PK\"").c_str());
    figures.fetchAll = took([&] { rawFetchMessages(all, messages); });
    // A wrong row count would make the comparison meaningless, so it stops the bench.
    if (messages.size() != size_t(count)) {
        referenceFailed("the C API fetched another number of messages than were inserted");
    }
    messages.clear();
    sqlite3_stmt* conversation =
        raw.prepare((std::string(kRawMessageColumns) +
                     " WHERE \"UserJid\" = ?1 AND \"FromChatRoom\" = ?2 ORDER BY \"Z_PK\"")
                        .c_str());
    const QByteArray user = jid(7).toUtf8();
    // The binds are inside the timed work, as the context must also build its query from the
    // predicate.
    figures.conversation = took([&] {
        sqlite3_bind_text(conversation, 1, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(conversation, 2, 0);
        rawFetchMessages(conversation, messages);
    });
    // SELECT * with bound 1 and 0 matches the context's RecentContacts == true AND InBlackList ==
    // false; the rooms are ordered by roomType descending, like the context's sort with ascending
    // false.
    sqlite3_stmt* contacts = raw.prepare(
        "SELECT * FROM \"ContactsTable\" WHERE \"RecentContacts\" = ?1 AND \"InBlackList\" = ?2");
    sqlite3_stmt* rooms = raw.prepare("SELECT * FROM \"ChatRoomTable\" ORDER BY \"roomType\" DESC");
    std::vector<QVariantList> contactRows;
    std::vector<QVariantList> roomRows;
    figures.list = took([&] {
        sqlite3_bind_int64(contacts, 1, 1);
        sqlite3_bind_int64(contacts, 2, 0);
        rawFetchRows(contacts, contactRows);
        rawFetchRows(rooms, roomRows);
    });
    // The insert statements were finalized before their connection closed; these four belong to
    // the reading connection that ends with this function.
    for (sqlite3_stmt* statement : {all, conversation, contacts, rooms}) {
        sqlite3_finalize(statement);
    }
    return figures;
}

// Prints the reference's time, then the context's time divided by it: 2.00x means the context took
// twice as long.
void printBeside(const char* label, const Took& context, const Took& reference) {
    std::printf("  %-52s %10.1f ms %8.1f ms CPU\n", label, reference.wall, reference.cpu);
    std::printf("    -> the context %.2fx the C API (CPU %.2fx)\n", context.wall / reference.wall,
                context.cpu / reference.cpu);
}

// In rounds, each figure the shortest: on a shared machine the other rounds carry the load of
// other programs.
void compareFetchAll(DBManager& db, const QString& storePath) {
    // Each figure is the lowest of three rounds.
    constexpr int kRounds = 3;
    std::printf(
        "Fetch all messages (cold context, then warm), beside the C API; wall and thread CPU, "
        "best of %d rounds\n",
        kRounds);
    RawDatabase raw(storePath);
    sqlite3_stmt* query =
        raw.prepare((std::string(kRawMessageColumns) + " ORDER BY \"Z_PK\"").c_str());
    Took cold;
    Took warm;
    Took reference;
    size_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The reset empties the context, so each round's first fetch reads from the file.
        db.resetDBManager();
        // The second fetch finds the objects of the first, held as a screen holds its rows.
        coredata::ObjectList held;
        // held keeps the cold fetch's objects alive, so the warm fetch finds them in the identity
        // map instead of building them again.
        cold.atMost(took([&] { held = fetch(db, "MessageTabel", {}); }));
        warm.atMost(took([&] { rows = fetchCount(db, "MessageTabel", {}); }));
        const size_t heldRows = held.size();
        held.clear();  // the reference allocates from the same free memory as the cold fetch
        std::vector<std::shared_ptr<RawMessage>> rawRows;
        reference.atMost(took([&] { rawFetchMessages(query, rawRows); }));
        // The cold fetch, the warm fetch and the reference must all have read the same number of
        // rows.
        if (rawRows.size() != rows || heldRows != rows) {
            referenceFailed("the C API fetched another number of messages than the context");
        }
    }
    sqlite3_finalize(query);
    const auto print = [](const char* label, const Took& figure) {
        std::printf("  %-52s %10.1f ms %8.1f ms CPU\n", label, figure.wall, figure.cpu);
    };
    print("context: fetch all (cold)", cold);
    print("context: fetch all (identity map)", warm);
    print("C API: fetch all into row objects", reference);
    std::printf("    -> %zu rows; cold %.2fx (CPU %.2fx), warm %.2fx (CPU %.2fx) the C API\n", rows,
                cold.wall / reference.wall, cold.cpu / reference.cpu, warm.wall / reference.wall,
                warm.cpu / reference.cpu);
}

// The main thread fetches jid(7)'s conversation 200 times while a second context on the same
// coordinator saves batches of 20 messages. The reference then runs the same fetches through a C
// API reader, while a C API writer saves no faster than the context's writer did.
void compareFetchWhileSaving(DBManager& db, const QString& storePath) {
    constexpr int kFetches = 200;
    std::printf(
        "Main-thread fetch of one conversation (%d times, one unsaved change) while a "
        "background context saves\n",
        kFetches);
    // Reset first, so the main context starts empty before the background context is created.
    db.resetDBManager();
    auto coordinator = db.persistentStoreCoordinator();
    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    // Saves 20 new messages at a time as fast as it can; only successful saves are counted, and a
    // failed save does not stop the loop.
    std::thread background([&] {
        coredata::ManagedObjectContext context(coordinator);
        int i = 0;
        while (!done) {
            for (int k = 0; k < 20; ++k, ++i) {
                auto message = context.insertNewObject("MessageTabel");
                message->setValue("UserJid", jid(i % kContacts));
                message->setValue("MessageText", QString("background %1").arg(i));
                // These send times start at 1800000000 s, apart from the first figures' messages.
                message->setValue("SendTime", QDateTime::fromSecsSinceEpoch(1800000000 + i));
            }
            coredata::Error error;
            if (context.save(&error)) {
                ++saves;
            }
        }
    });
    std::optional<coredata::ObjectList> contacts;
    std::optional<coredata::Error> error;
    db.findObjectsInEntityWithPredicate("ContactsTable", {}, contacts, error);
    contacts->front()->setValue("NewMessageCount", qint64(1));  // stays unsaved
    const auto conversation =
        coredata::Predicate::format("UserJid == %@ AND FromChatRoom == %@", {jid(7), false});
    int failures = 0;
    const double total = timed("context: fetches", [&] {
        for (int i = 0; i < kFetches; ++i) {
            // jid(7) has messages stored, so a fetch that returns zero rows is counted as failed.
            if (fetchCount(db, "MessageTabel", conversation) == 0) {
                ++failures;
            }
        }
    });
    done = true;
    background.join();
    // After the writer has stopped, the reset drops the unsaved contact change and any objects the
    // fetches loaded.
    db.objectContext()->reset();
    const int contextSaves = saves.load();
    std::printf("    -> %.3f ms a fetch, %d failed, %d background saves\n", total / kFetches,
                failures, contextSaves);

    // The reference writer saves at the rate the context's writer reached, no faster.
    const auto saveInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(total / std::max(1, contextSaves)));
    done = false;
    // Reset so that saves counts the reference writer's commits only.
    saves = 0;
    std::thread rawBackground([&] {
        RawDatabase writer(storePath);
        sqlite3_stmt* insert = writer.prepare(
            "INSERT INTO \"MessageTabel\" (\"UserJid\", \"MessageText\", \"SendTime\") "
            "VALUES (?1, ?2, ?3)");
        const auto start = std::chrono::steady_clock::now();
        int i = 0;
        while (!done) {
            // The nth save waits until n intervals after the start; a writer that falls behind
            // skips the sleep until it catches up, so it never runs ahead of the context's rate.
            std::this_thread::sleep_until(start + saves.load() * saveInterval);
            writer.exec("BEGIN IMMEDIATE");
            for (int k = 0; k < 20; ++k, ++i) {
                const QByteArray user = jid(i % kContacts).toUtf8();
                const QByteArray text = QString("background %1").arg(i).toUtf8();
                sqlite3_bind_text(insert, 1, user.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, text.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, (1800000000LL + i) * 1000);
                writer.step(insert);
            }
            writer.exec("COMMIT");
            ++saves;
        }
        sqlite3_finalize(insert);
    });
    // A separate connection for the reads; under the write-ahead log it reads while the writer
    // commits, waiting only through the busy timeout.
    RawDatabase reader(storePath);
    sqlite3_stmt* query =
        reader.prepare((std::string(kRawMessageColumns) +
                        " WHERE \"UserJid\" = ?1 AND \"FromChatRoom\" = ?2 ORDER BY \"Z_PK\"")
                           .c_str());
    std::vector<std::shared_ptr<RawMessage>> rows;
    const QByteArray user = jid(7).toUtf8();
    const double reference = timed("C API: the same fetches", [&] {
        for (int i = 0; i < kFetches; ++i) {
            sqlite3_bind_text(query, 1, user.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(query, 2, 0);
            rawFetchMessages(query, rows);
        }
    });
    done = true;
    rawBackground.join();
    sqlite3_finalize(query);
    // Save rates are in saves per ms of the fetch loop, so the two writers' rates can be checked
    // against each other.
    std::printf(
        "    -> %.3f ms a fetch (%d background saves, %.2f a ms against the context's %.2f); "
        "context %.2fx the C API\n",
        reference / kFetches, saves.load(), saves.load() / reference, contextSaves / total,
        total / reference);
}

// Adds 16,000 friends with sectionIndex 'A' to 'Z' (i % 26) and names "nick 00000" and up. It
// times 50 one-change saves with no list, then 50 with a fetched results controller sectioned by
// letter, then the same updates and the same re-reading through the C API.
void compareLiveList(DBManager& db, const QString& storePath) {
    constexpr int kRows = 16000;
    constexpr int kSaves = 50;
    std::printf("Live list of %d contacts in sections, one change per save (%d saves)\n", kRows,
                kSaves);
    db.resetDBManager();
    auto* context = db.objectContext();
    for (int i = 0; i < kRows; ++i) {
        auto contact = context->insertNewObject("ContactsTable");
        contact->setValue("UserJid", QString("friend%1@bench").arg(i));
        contact->setValue("NickName", QString("nick %1").arg(i, 5, 10, QChar('0')));
        contact->setValue("sectionIndex", QString(QChar('A' + i % 26)));
        contact->setValue("IsFriends", true);
    }
    coredata::Error error;
    context->save(&error);
    coredata::FetchRequest request{"ContactsTable",
                                   coredata::Predicate::format("IsFriends == %@", {true}),
                                   {{"sectionIndex", true}, {"NickName", true}}};
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> fetchError;
    db.findObjectsInEntityWithPredicate("ContactsTable", request.predicate, rows, fetchError);
    const coredata::ObjectList contacts = *rows;
    // 797 shares no factor with 16,000 = 2⁷ × 5³, so i * 797 % 16000 differs for each i from 0 to
    // 99 and every save renames another contact: i = 1 gives 797, i = 21 gives 737.
    auto saveOneChange = [&](int i) {
        contacts[static_cast<size_t>(i * 797 % kRows)]->setValue(
            "NickName", QString("renamed %1").arg(i, 5, 10, QChar('0')));
        context->save(&error);
    };
    // Saves 0 to 49, before any list exists; the live-list run uses saves 50 to 99, so it renames
    // other contacts.
    const double bare = timed("context: saves without a list", [&] {
        for (int i = 0; i < kSaves; ++i) {
            saveOneChange(i);
        }
    });
    int changes = 0;
    double updateTotal = 0;
    {
        // The list's own work: from the did-save notice (this observer is called before the
        // list's) to the list's last callback.
        QElapsedTimer sinceSave;
        auto& center = foundation::NotificationCenter::defaultCenter();
        // Starts the timer at each did-save notice; its elapsed time is added up when the list
        // reports the end of its changes.
        const auto token = center.addObserver(coredata::ManagedObjectContext::DidSaveNotification,
                                              context, [&](const auto&) { sinceSave.start(); });
        coredata::FetchedResultsController list(*context, request, "sectionIndex");
        list.performFetch(&error);
        // Of the callbacks, the second counts each change the list reports, and the third adds the
        // time since the save was announced.
        list.setCallbacks({{},
                           [&](const auto&, auto, auto, auto) { ++changes; },
                           [&] { updateTotal += double(sinceSave.nsecsElapsed()) / 1e6; },
                           {}});
        timed("context: saves with the live list", [&] {
            for (int i = kSaves; i < 2 * kSaves; ++i) {
                saveOneChange(i);
            }
        });
        // The observer is removed before the list is destroyed at the end of the block.
        center.removeObserver(token);
    }
    std::printf("    -> the list's update: %.3f ms a save (%d changes reported)\n",
                updateTotal / kSaves, changes);
    // The context lets go of its objects before the C API writes the same table.
    db.resetDBManager();

    RawDatabase raw(storePath);
    sqlite3_stmt* update =
        raw.prepare("UPDATE \"ContactsTable\" SET \"NickName\" = ?1 WHERE \"Z_PK\" = ?2");
    const double reference = timed("C API: the same updates, one transaction each", [&] {
        for (int i = 0; i < kSaves; ++i) {
            const QByteArray name = QString("raw %1").arg(i).toUtf8();
            raw.exec("BEGIN IMMEDIATE");
            sqlite3_bind_text(update, 1, name.constData(), -1, SQLITE_TRANSIENT);
            // The keys are 1 + i * 797 % 16000, which always lie between 1 and 16,000.
            sqlite3_bind_int64(update, 2, 1 + i * 797 % kRows);
            raw.step(update);
            raw.exec("COMMIT");
        }
    });
    std::printf("    -> saves without a list %.2fx the C API\n", bare / reference);

    // The list's counterpart: after each save, the touched row read again by its key and its
    // place among the list's rows counted through an index on the list's order.
    raw.exec(
        "CREATE INDEX \"bench_ContactsTable_order\" ON \"ContactsTable\" "
        "(\"IsFriends\", \"sectionIndex\", \"NickName\")");
    sqlite3_stmt* reread = raw.prepare("SELECT * FROM \"ContactsTable\" WHERE \"Z_PK\" = ?1");
    sqlite3_stmt* place = raw.prepare(
        "SELECT count(*) FROM \"ContactsTable\" WHERE \"IsFriends\" = 1 AND "
        "(\"sectionIndex\", \"NickName\") < (?1, ?2)");
    double rereadTotal = 0;
    double placeTotal = 0;
    qint64 placesSeen = 0;
    for (int i = kSaves; i < 2 * kSaves; ++i) {
        const QByteArray name = QString("raw %1").arg(i).toUtf8();
        const qint64 key = 1 + i * 797 % kRows;
        raw.exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(update, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, key);
        raw.step(update);
        raw.exec("COMMIT");
        // The timer starts after the commit, so only the re-read and the count are timed, which is
        // the work the list does after the did-save notice.
        QElapsedTimer sinceSave;
        sinceSave.start();
        sqlite3_bind_int64(reread, 1, key);
        QVariantList values;
        QByteArray section;
        QByteArray nickName;
        if (sqlite3_step(reread) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(reread); ++column) {
                const char* columnName = sqlite3_column_name(reread, column);
                // Integer columns are kept as qint64; every other column is kept as text, and the
                // section and the name are taken from it by column name for the count.
                if (sqlite3_column_type(reread, column) == SQLITE_INTEGER) {
                    values.push_back(qint64(sqlite3_column_int64(reread, column)));
                    continue;
                }
                const QString text = textColumn(reread, column);
                values.push_back(text);
                if (std::strcmp(columnName, "sectionIndex") == 0) {
                    section = text.toUtf8();
                } else if (std::strcmp(columnName, "NickName") == 0) {
                    nickName = text.toUtf8();
                }
            }
        }
        sqlite3_reset(reread);
        rereadTotal += double(sinceSave.nsecsElapsed()) / 1e6;
        sinceSave.start();
        sqlite3_bind_text(place, 1, section.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(place, 2, nickName.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(place) == SQLITE_ROW) {
            // The count is never negative, so this adds one for each save whose count query
            // returned a row.
            placesSeen += sqlite3_column_int64(place, 0) >= 0;
        }
        sqlite3_reset(place);
        placeTotal += double(sinceSave.nsecsElapsed()) / 1e6;
    }
    sqlite3_finalize(place);
    sqlite3_finalize(reread);
    sqlite3_finalize(update);
    raw.exec("DROP INDEX \"bench_ContactsTable_order\"");
    // Each of the 50 saves must have been placed, or the timings would cover less work than the
    // list did.
    if (placesSeen != kSaves) {
        referenceFailed("a touched row was not read again or not placed");
    }
    std::printf(
        "    -> C API: the touched row read again by its key %.3f ms, placed by a count through "
        "an index on the list's order %.3f ms, a save (%lld placed); the list's update %.2fx "
        "both\n",
        rereadTotal / kSaves, placeTotal / kSaves, static_cast<long long>(placesSeen),
        updateTotal / (rereadTotal + placeTotal));
}

}  // namespace

int main(int argc, char** argv) {
    // 100,000 messages unless a count is given; text that is not a number gives 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir home;
    // The temporary folder and everything in it are removed when home goes out of scope at the end
    // of main.
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());
    DBManager::sharedDBManager().setStoreFolder(home.path() + "/user");
    DBManager& db = DBManager::sharedDBManager();
    // A context that is null means the store could not be opened; the manager's openError says
    // why.
    if (db.objectContext() == nullptr) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(db.openError().message));
        return 1;
    }
    const QString empty = home.path() + "/reference.sqlite";
    // The copy is made before any insert, so the reference starts from the same schema with no
    // rows.
    copyStore(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite",
              empty);  // the schema, no rows

    std::printf("Local database, %d messages, %d contacts, %d rooms\n", count, kContacts, kRooms);
    const auto print = [](const char* label, const Took& figure) {
        std::printf("  %-52s %10.1f ms %8.1f ms CPU\n", label, figure.wall, figure.cpu);
    };
    FirstFigures context;
    context.insert = took([&] { insertMessages(db, count); });
    print("insert all messages, one save", context.insert);
    // The list rows are inserted outside the timed work, before the reset, and the fetches that
    // follow find them.
    insertConversationList(db);
    db.resetDBManager();  // fetches below read from the file, not from memory
    size_t rows = 0;
    coredata::ObjectList held;
    // held keeps the fetched objects alive so the next fetch is served from the identity map; it
    // is cleared before the conversation fetch.
    context.fetchAll = took([&] { held = fetch(db, "MessageTabel", {}); });
    print("fetch all messages (cold context)", context.fetchAll);
    std::printf("    -> %zu rows\n", held.size());
    timed("fetch all messages again (identity map)",
          [&] { rows = fetchCount(db, "MessageTabel", {}); });
    held.clear();
    context.conversation = took([&] {
        rows = fetchCount(
            db, "MessageTabel",
            coredata::Predicate::format("UserJid == %@ AND FromChatRoom == %@", {jid(7), false}));
    });
    print("fetch one conversation", context.conversation);
    std::printf("    -> %zu rows\n", rows);
    // With the defaults the list reads 100 recent, unblocked contacts and 20 rooms sorted by
    // roomType descending, 120 rows in all.
    context.list = took([&] {
        rows = fetchCount(db, "ContactsTable",
                          coredata::Predicate::format("RecentContacts == %@ AND InBlackList ==%@",
                                                      {true, false}));
        rows += fetchCount(db, "ChatRoomTable", {}, {{"roomType", false}});
    });
    print("load the conversation list", context.list);
    std::printf("    -> %zu rows\n", rows);

    // The reference works on the empty copy, not on the store the context has just filled.
    const FirstFigures reference = referenceFirstFigures(empty, count);
    std::printf(
        "Reference: the same through prepared statements of SQLite's C API, on a copy of the "
        "same schema\n");
    printBeside("insert all messages, one transaction", context.insert, reference.insert);
    printBeside("fetch all messages into row objects", context.fetchAll, reference.fetchAll);
    printBeside("fetch one conversation", context.conversation, reference.conversation);
    printBeside("load the conversation list", context.list, reference.list);
    const QString storePath = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    // These run in order on the filled store: the fetch-all rounds read the 100,000 messages, the
    // background writers then add more messages, and the live list adds 16,000 contacts.
    compareFetchAll(db, storePath);
    compareFetchWhileSaving(db, storePath);
    compareLiveList(db, storePath);
    // The context is emptied before the temporary folder holding the store is removed.
    db.resetDBManager();
    return 0;
}
