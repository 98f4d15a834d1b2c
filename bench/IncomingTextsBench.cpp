// Times 10,000 incoming texts written into the local database by the message writer as the
// program runs it: in the whole program's hub logged in to the local service, with the
// conversation list and the arrival signal connected as the hub wires them, each text posted as
// the event bridge hands it over and the events left queued handled. Twice: one text at a time
// (one transaction each, as a text that arrives alone); 100 texts a tick inside one batch of the
// writer with the events handled after each tick (one transaction and one repaint for each 100
// texts, as a burst paced at 100 texts a tick arrives); and as the hub reads a backlog: reads of
// the hub's session reader, each of the client's receive budget, the writer committing every 100
// texts and once more as the backlog ends, the answers held until then, with the events handled
// between turns. Beside them, the reference: the same rows and contact updates through
// SQLite's C API on the same schema with the settings the store commits received texts with
// (synchronous FULL: they are synced before they are answered), one transaction a text and
// 100 texts a transaction. Then the writer alone with empty hooks, and times opening one
// conversation of 500 messages among 100,000.
// Run by hand: incoming_texts_bench [text count] [--hub-batched | --hub-backlog | --raw-batched:
// that line alone, for a profiler].  (offscreen unless a display is set)
#include "bench/LoggedInHub.h"
#include "tests/support/LocalService.h"

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/App/SessionReader.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Bridges/NotificationNames.h"
#include "core/CXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>
#include "tests/support/FixedStoreSession.h"

using mireval::test::LocalService;

namespace {

constexpr int kContacts = 200;
constexpr const char* kPassword = "bench-secret";
constexpr int kSettleMs = 1000;
constexpr int kBatch = 100;
constexpr int kAllMessages = 100000;  // 500 for each contact
constexpr int kOpenings = 50;

QString jid(int contact) {
    return QString("1380000%1@bench").arg(contact, 4, 10, QChar('0'));
}

// This thread's CPU time in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The main thread's CPU time of the last timedMs(): on a busy machine the wall time of a line
// grows with the others' load, its CPU time much less.
double lastCpuMs = 0;

double timedMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    const double cpuBefore = threadCpuMs();
    timer.start();
    work();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    lastCpuMs = threadCpuMs() - cpuBefore;
    return ms;
}

// A line of the figures; `cpuMs` is the main thread's CPU time of the same run.
void line(const char* label, double ms, int count, double cpuMs) {
    std::printf("  %-56s %9.1f ms  %7.3f ms each  (CPU %.1f ms)\n", label, ms, ms / count, cpuMs);
}

// A fresh account folder with its empty store; returns the store's path.
QString freshStore(const QString& home, const QString& name) {
    DBManager::sharedDBManager().resetDBManager();
    DBManager::sharedDBManager().setStoreFolder(home + "/" + name);
    if (DBManager::sharedDBManager().objectContext() == nullptr) {
        std::fprintf(stderr, "cannot open the database\n");
        std::exit(1);
    }
    return DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
}

void insertContacts(DBManager& db) {
    for (int c = 0; c < kContacts; ++c)
        db.insertNewRecodeToTable("ContactsTable", {{"UserJid", jid(c)},
                                                    {"PhoneNumber", jid(c).section('@', 0, 0)},
                                                    {"IsFriends", true},
                                                    {"RecentContacts", true},
                                                    {"NewMessageCount", 0}});
    coredata::Error error;
    db.objectContext()->save(&error);
}

// The store's file through SQLite's C API.
class RawStore {
  public:
    explicit RawStore(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, 5000);
        // As the store's connection commits received texts: synced before they are answered.
        exec("PRAGMA foreign_keys = ON");
        exec("PRAGMA synchronous = FULL");
        insert_ = prepare(
            "INSERT INTO \"MessageTabel\" (\"UserJid\", \"MessageFrom\", \"FromChatRoom\", "
            "\"MessageText\", \"MessageType\", \"MessageStatus\", \"SendTime\") "
            "VALUES (?1, 0, 0, ?2, 0, 5, ?3)");
        contact_ = prepare(
            "UPDATE \"ContactsTable\" SET \"LastMessage\" = ?2, \"LastTimeOnline\" = ?3, "
            "\"RecentContacts\" = 1, \"NewMessageCount\" = \"NewMessageCount\" + 1 "
            "WHERE \"UserJid\" = ?1");
    }
    ~RawStore() {
        sqlite3_finalize(insert_);
        sqlite3_finalize(contact_);
        sqlite3_close_v2(db_);
    }
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // One incoming text: its row, and the contact's last message when `withContact`.
    void write(int index, bool withContact) {
        const QByteArray user = jid(index % kContacts).toUtf8();
        const QByteArray text = QString("text number %1").arg(index).toUtf8();
        const qint64 time = QDateTime::currentMSecsSinceEpoch();
        sqlite3_bind_text(insert_, 1, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert_, 2, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert_, 3, time);
        sqlite3_step(insert_);
        sqlite3_reset(insert_);
        if (!withContact)
            return;
        sqlite3_bind_text(contact_, 1, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact_, 2, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(contact_, 3, time);
        sqlite3_step(contact_);
        sqlite3_reset(contact_);
    }

    // Runs a query `times` times, reading every column of every row as text; returns the
    // median time of one run and the rows of the last.
    double medianQuery(const QString& sql, const QByteArray& user, int times, int* rows) {
        sqlite3_stmt* statement = prepare(sql);
        std::vector<double> runs;
        for (int i = 0; i < times; ++i) {
            QStringList values;
            *rows = 0;
            runs.push_back(timedMs([&] {
                sqlite3_bind_text(statement, 1, user.constData(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    ++*rows;
                    for (int c = 0; c < sqlite3_column_count(statement); ++c)
                        values << QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
                }
                sqlite3_reset(statement);
            }));
        }
        sqlite3_finalize(statement);
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }

    // SQLite's plan for a query, one step a line.
    QString plan(const QString& sql) {
        sqlite3_stmt* statement = prepare("EXPLAIN QUERY PLAN " + sql);
        QString steps;
        while (sqlite3_step(statement) == SQLITE_ROW)
            steps += QString("      %1\n")
                         .arg(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
        sqlite3_finalize(statement);
        return steps;
    }

    // The unread count of all contacts.
    int unread() {
        sqlite3_stmt* statement =
            prepare("SELECT total(\"NewMessageCount\") FROM \"ContactsTable\"");
        sqlite3_step(statement);
        const int rows = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return rows;
    }

    int count(const char* table) {
        sqlite3_stmt* statement = prepare(QString("SELECT count(*) FROM \"%1\"").arg(table));
        sqlite3_step(statement);
        const int rows = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return rows;
    }

  private:
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr);
        return statement;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* contact_ = nullptr;
};

double rawWrites(const QString& home, const char* name, int count, int batch, bool withContact) {
    const QString path = freshStore(home, name);
    insertContacts(DBManager::sharedDBManager());
    DBManager::sharedDBManager().resetDBManager();
    RawStore store(path);
    const double ms = timedMs([&] {
        for (int i = 0; i < count; i += batch) {
            store.exec("BEGIN IMMEDIATE");
            for (int k = i; k < std::min(count, i + batch); ++k)
                store.write(k, withContact);
            store.exec("COMMIT");
        }
    });
    if (store.count("MessageTabel") != count)
        std::fprintf(stderr, "raw writes stored %d rows\n", store.count("MessageTabel"));
    return ms;
}

double writerWrites(const QString& home, int count) {
    const QString path = freshStore(home, "writer");
    insertContacts(DBManager::sharedDBManager());
    AccountFolders folders;
    folders.setPath(DBManager::sharedDBManager().storeFolder());
    mireval::test::FixedStoreSession storeSession;
    MessageWriter writer(*ixmppClient, folders, storeSession);
    int saves = 0;
    auto& centre = foundation::NotificationCenter::defaultCenter();
    const auto token =
        centre.addObserver(coredata::ManagedObjectContext::DidSaveNotification, nullptr,
                           [&](const foundation::Notification&) { ++saves; });
    const double ms = timedMs([&] {
        for (int i = 0; i < count; ++i)
            centre.post(HandleMessageNotification, nullptr,
                        {{"UserJid", jid(i % kContacts)},
                         {"MessageText", QString("text number %1").arg(i)},
                         {"MessageType", 0}});
    });
    centre.removeObserver(token);
    DBManager::sharedDBManager().resetDBManager();
    RawStore check(path);
    if (check.count("MessageTabel") != count || saves != count)
        std::fprintf(stderr, "the writer stored %d rows in %d saves\n", check.count("MessageTabel"),
                     saves);
    return ms;
}

// How the texts reach the hub's writer.
enum class Pace {
    OneAtATime,  // each alone: no batch, one commit each
    Ticks,       // kBatch a tick inside one batch, the events handled after each tick
    Backlog,     // turns of the client's receive budget inside one batch, as a flood is read
};

// The texts of one turn of the hub's reading, from `first` on, inside one batch of the writer (as
// the hub opens one around each read); returns the next text's index.
int oneTurn(MessageWriter& writer, SessionReader& reader, int first, int count, Pace pace) {
    auto& centre = foundation::NotificationCenter::defaultCenter();
    auto post = [&centre](int k) {
        centre.post(HandleMessageNotification, nullptr,
                    {{"UserJid", jid(k % kContacts)},
                     {"MessageText", QString("text number %1").arg(k)},
                     {"MessageType", 0}});
    };
    if (pace == Pace::OneAtATime) {
        post(first);
        return first + 1;
    }
    if (pace == Pace::Ticks) {
        MessageWriter::Batch batch(writer);
        const int end = std::min(count, first + kBatch);
        for (int k = first; k < end; ++k)
            post(k);
        return end;
    }
    // One read of the hub's reader: the client reads until its receive budget for the turn is
    // used up (saying so while texts still wait), then lets the event loop run. The writer
    // commits every kBatch texts, and what the reads leave when the backlog ends; the answers
    // are held until then.
    auto& client = dynamic_cast<CXmppClient&>(*ixmppClient);
    int k = first;
    reader.receiveAndStore([&] {
        client.ReceiveNow();  // the session's own input: none waits
        const auto budget = client.ReceiveBudget();
        QElapsedTimer turn;
        turn.start();
        while (k < count && std::chrono::nanoseconds(turn.nsecsElapsed()) < budget)
            post(k++);
        if (k < count)
            client.NoteReceiveBudgetUsedUp();
    });
    return k;
}

// The writer of the logged-in hub, with everything the hub connects to it, the texts handed
// over at `pace`, the events each turn leaves queued handled after it; < 0 when the hub did not
// come up. `reading` (when given) is set to the number of turns and of commits.
// Each run logs in as a user of its own: the program's defaults stay in the documents folder of
// the first run.
struct Reading {
    int turns = 0;
    int commits = 0;
};

double hubWriterWrites(int count, Pace pace, Reading* reading = nullptr) {
    static QTemporaryDir home;
    static int runs = 0;
    const QString phone = QString::number(qint64(13800000071) + runs++);
    const QByteArray previousHome = qgetenv("MIREVAL_HOME");
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());
    LocalService service;
    if (!service.running() || !service.addAccount(phone.toStdString(), kPassword)) {
        std::fprintf(stderr, "the local service did not start:\n%s\n", service.log().c_str());
        return -1;
    }
    double ms = -1;
    QString storePath;
    {
        LoggedInHub window(QString::fromStdString(service.address()),
                           QString::fromStdString(service.certificatePath()), phone, kPassword);
        window.useUserFolder();
        insertContacts(DBManager::sharedDBManager());
        DBManager::sharedDBManager().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
        storePath = window.storePath();
        if (!window.launchAndWaitOnline()) {
            std::fprintf(stderr, "the window did not log in:\n%s\n", service.log().c_str());
            return -1;
        }
        LoggedInHub::runFor(kSettleMs);
        MessageWriter& writer = *window.hub().session().messageWriter();
        SessionReader& reader = window.hub().session().reader();
        int turnCount = 0;
        int commits = 0;
        auto& centre = foundation::NotificationCenter::defaultCenter();
        const auto token =
            centre.addObserver(coredata::ManagedObjectContext::DidSaveNotification, nullptr,
                               [&](const foundation::Notification&) { ++commits; });
        ms = timedMs([&] {
            for (int i = 0; i < count; ++turnCount) {
                i = oneTurn(writer, reader, i, count, pace);
                if (pace != Pace::OneAtATime)
                    QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
        });
        centre.removeObserver(token);
        if (reading != nullptr)
            *reading = {turnCount, commits};
        window.quit();
    }
    DBManager::sharedDBManager().resetDBManager();
    RawStore check(storePath);
    if (check.count("MessageTabel") != count || check.unread() != count)
        std::fprintf(stderr, "the hub's writer stored %d rows, %d unread\n",
                     check.count("MessageTabel"), check.unread());
    qputenv("MIREVAL_HOME", previousHome);
    return ms;
}

void printTimes(const char* label, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  %s:\n    median %.3f ms, fastest %.3f ms, slowest %.3f ms  (goal: under 2 ms)\n",
                label, times[times.size() / 2], times.front(), times.back());
}

// Opening one conversation: the fetch of its messages, as the chat screen asks for them.
void openConversation(const QString& home) {
    const QString path = freshStore(home, "conversation");
    insertContacts(DBManager::sharedDBManager());
    DBManager::sharedDBManager().resetDBManager();
    {
        RawStore store(path);
        store.exec("BEGIN IMMEDIATE");
        for (int i = 0; i < kAllMessages; ++i)
            store.write(i, false);
        store.exec("COMMIT");
    }
    auto& db = DBManager::sharedDBManager();
    const auto predicate =
        coredata::Predicate::format("UserJid == %@ AND FromChatRoom == %@", {jid(7), false});
    const std::vector<coredata::SortDescriptor> bySendTime{{"SendTime", true}};
    std::vector<double> times;
    size_t rows = 0;
    for (int i = 0; i < kOpenings; ++i) {
        db.resetDBManager();  // each opening reads the file, not what an earlier one kept
        db.objectContext();
        std::optional<coredata::ObjectList> found;
        std::optional<coredata::Error> error;
        times.push_back(timedMs([&] {
            db.findObjectsInEntityWithPredicate("MessageTabel", predicate, bySendTime, found,
                                                error);
        }));
        rows = found ? found->size() : 0;
    }
    std::printf("Opening one conversation of %zu messages among %d (%d openings)\n", rows,
                kAllMessages, kOpenings);
    printTimes("a new context each time (its connection reads the file)", times);
    // The hub's one context, as the chat screen opens a conversation again: its connection and
    // prepared statements stay, the objects of the last opening are gone.
    times.clear();
    for (int i = 0; i < kOpenings; ++i) {
        db.objectContext()->reset();
        std::optional<coredata::ObjectList> found;
        std::optional<coredata::Error> error;
        times.push_back(timedMs([&] {
            db.findObjectsInEntityWithPredicate("MessageTabel", predicate, bySendTime, found,
                                                error);
        }));
    }
    printTimes("the hub's context, objects of the last opening gone", times);
    db.resetDBManager();
    RawStore store(path);
    const QString sql =
        "SELECT * FROM \"MessageTabel\" WHERE \"UserJid\" = ?1 AND \"FromChatRoom\" = 0 "
        "ORDER BY \"SendTime\" ASC, \"Z_PK\" ASC";
    int rawRows = 0;
    const double raw = store.medianQuery(sql, jid(7).toUtf8(), kOpenings, &rawRows);
    std::printf("  C API, every column as text: median %.3f ms (%d rows)\n", raw, rawRows);
    std::printf("  plan:\n%s", qPrintable(store.plan(sql)));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());

    std::printf("%d incoming texts from %d contacts\n", count, kContacts);
    const char* only = argc > 2 ? argv[2] : "";
    if (std::strcmp(only, "--hub-batched") == 0 || std::strcmp(only, "--hub-backlog") == 0) {
        const bool backlog = std::strcmp(only, "--hub-backlog") == 0;
        Reading reading;
        const double ms = hubWriterWrites(count, backlog ? Pace::Backlog : Pace::Ticks, &reading);
        line(backlog ? "message writer in the logged-in hub, a backlog"
                     : "message writer in the logged-in hub, 100 texts a tick",
             ms, count, lastCpuMs);
        std::printf("    (%d turns, %d commits)\n", reading.turns, reading.commits);
        DBManager::sharedDBManager().resetDBManager();
        return ms < 0 ? 1 : 0;
    }
    if (std::strcmp(only, "--raw-batched") == 0) {
        const double ms = rawWrites(home.path(), "raw-batch", count, kBatch, true);
        line("C API: row and contact, 100 to a transaction", ms, count, lastCpuMs);
        return 0;
    }
    const double hubWriter = hubWriterWrites(count, Pace::OneAtATime);
    const double hubWriterCpu = lastCpuMs;
    if (hubWriter < 0)
        return 1;
    line("message writer in the logged-in hub, one text at a time", hubWriter, count, hubWriterCpu);
    const double rawEach = rawWrites(home.path(), "raw-each", count, 1, true);
    const double rawEachCpu = lastCpuMs;
    line("C API: row and contact, one transaction each", rawEach, count, rawEachCpu);
    std::printf(
        "    -> the hub's writer %.2fx the C API, both one transaction a text (CPU %.2fx)\n",
        hubWriter / rawEach, hubWriterCpu / rawEachCpu);
    const double hubBatched = hubWriterWrites(count, Pace::Ticks);
    const double hubBatchedCpu = lastCpuMs;
    if (hubBatched < 0)
        return 1;
    line("message writer in the logged-in hub, 100 texts a tick", hubBatched, count, hubBatchedCpu);
    Reading reading;
    const double hubBacklog = hubWriterWrites(count, Pace::Backlog, &reading);
    const double hubBacklogCpu = lastCpuMs;
    if (hubBacklog < 0)
        return 1;
    line("message writer in the logged-in hub, a backlog", hubBacklog, count, hubBacklogCpu);
    std::printf(
        "    (read in %d turns of the client's receive budget: %d commits, at most %d texts "
        "each)\n",
        reading.turns, reading.commits, kBatch);
    const double rawBatch = rawWrites(home.path(), "raw-batch", count, kBatch, true);
    const double rawBatchCpu = lastCpuMs;
    line("C API: row and contact, 100 to a transaction", rawBatch, count, rawBatchCpu);
    std::printf(
        "    -> the hub's writer, both 100 texts a transaction: %.2fx the C API as it reads a "
        "backlog (goal: within 1.5x; CPU %.2fx),\n       %.2fx with a repaint each 100 "
        "texts (CPU %.2fx)\n",
        hubBacklog / rawBatch, hubBacklogCpu / rawBatchCpu, hubBatched / rawBatch,
        hubBatchedCpu / rawBatchCpu);
    const double writer = writerWrites(home.path(), count);
    const double writerCpu = lastCpuMs;
    line("message writer alone, empty hooks, one text at a time", writer, count, writerCpu);
    const double rawEachBare = rawWrites(home.path(), "raw-each-bare", count, 1, false);
    const double rawEachBareCpu = lastCpuMs;
    line("C API: row only, one transaction each", rawEachBare, count, rawEachBareCpu);

    openConversation(home.path());
    DBManager::sharedDBManager().resetDBManager();
    return 0;
}
