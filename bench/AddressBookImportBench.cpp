// Times the address-book import of 5,000 contacts (a "contacts.vcf" of Chinese and Latin names,
// numbers written in several ways, one in four with a second number) while the main thread keeps
// drawing frames: the import runs on its operation queue, and each of its saves reaches the
// main-thread context and a live list of the rows (sections by pinyin initial) through the main
// queue, which the main thread drains once a frame. Reported: the import's time, and the main
// thread's frames while it ran (the work of each, against the 16 ms frame goal), for saves of
// 250 rows (the import's setting) and for one save of every row. Beside it, the reference: the
// same rows inserted through SQLite's C API in one transaction with the store's settings.
// Run by hand: address_book_import_bench [contact count].
#include "platform/addressbook/AddressBook.h"
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/OperationQueue.h"

#include "Classes/Store/ReadAddressBook.h"
#include "Classes/Store/ReadAddressBookDelegate.h"
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/DBManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameGoalMs = 16.0;

QByteArray contactsText(int count) {
    static const char16_t surnames[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
    static const char16_t given[] = u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超";
    static const char* latin[] = {"Anna", "Ben", "Chloe", "David", "Emma", "Felix", "Grace"};
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const QString name = i % 3 == 2 ? QString("%1 %2").arg(latin[i % 7]).arg(i)
                                        : QString(QChar(surnames[i % 20])) +
                                              QChar(given[(i / 20) % 19]) + QString::number(i);
        const QString number = QString::number(13900000000LL + i * 7);
        const QString written[] = {number,
                                   number.left(3) + " " + number.mid(3, 4) + " " + number.mid(7),
                                   "+86 " + number, number.left(3) + "-" + number.mid(3)};
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() +
                "\r\nTEL;TYPE=CELL:" + written[i % 4].toUtf8() + "\r\n";
        if (i % 4 == 1)
            text += "TEL;TYPE=CELL:" + QByteArray::number(18900000000LL + i) + "\r\n";
        text += "END:VCARD\r\n";
    }
    return text;
}

struct Finish : ReadAddressBookDelegate {
    void readPersonDidFinish() override { done = true; }
    std::atomic<bool> done{false};
};

struct Run {
    double importMs = 0;
    std::vector<double> frameMs;
    size_t rows = 0;
};

// One import into a fresh store, the main thread drawing a frame every 16 ms meanwhile.
Run importWithFrames(int rowsPerSave, const QString& folder) {
    QDir(folder).removeRecursively();
    DBManager::sharedDBManager().setStoreFolder(folder);
    DBManager& db = DBManager::sharedDBManager();
    db.resetDBManager();
    coredata::FetchedResultsController list(
        *db.objectContext(),
        coredata::FetchRequest{
            AddressBook::EntityName, {}, {{"sectionIndex"}, {"Name"}, {"RegisterStatus"}}},
        "sectionIndex");
    list.performFetch();

    Run run;
    Finish delegate;
    auto reader = std::make_shared<ReadAddressBook>();
    reader->setPersistentStoreCoordinator(db.persistentStoreCoordinator());
    reader->setDelegate(&delegate);
    reader->setRowsPerSave(rowsPerSave);
    std::atomic<qint64> importNs{0};
    QElapsedTimer clock;
    foundation::OperationQueue queue;
    clock.start();
    queue.addOperation([reader, &clock, &importNs] {
        reader->main();
        importNs = clock.nsecsElapsed();
    });
    auto nextFrame = std::chrono::steady_clock::now();
    for (;;) {
        const bool finished = delegate.done;
        QElapsedTimer frame;
        frame.start();
        const int merged = foundation::MainQueue::drain();
        run.frameMs.push_back(static_cast<double>(frame.nsecsElapsed()) / 1e6);
        if ((finished && merged == 0) || clock.elapsed() > 120000)
            break;
        nextFrame += std::chrono::milliseconds(16);
        std::this_thread::sleep_until(nextFrame);
    }
    queue.waitUntilAllOperationsAreFinished();
    foundation::MainQueue::drain();
    run.importMs = static_cast<double>(importNs.load()) / 1e6;
    run.rows = list.fetchedObjects().size();
    db.resetDBManager();
    return run;
}

void report(const char* label, Run run) {
    std::sort(run.frameMs.begin(), run.frameMs.end());
    const auto over = std::count_if(run.frameMs.begin(), run.frameMs.end(),
                                    [](double ms) { return ms > kFrameGoalMs; });
    const double median = run.frameMs.empty() ? 0 : run.frameMs[run.frameMs.size() / 2];
    const double p99 = run.frameMs.empty() ? 0 : run.frameMs[run.frameMs.size() * 99 / 100];
    const double worst = run.frameMs.empty() ? 0 : run.frameMs.back();
    std::printf("%-34s import %8.1f ms, %zu rows listed\n", label, run.importMs, run.rows);
    std::printf(
        "%-34s frames %zu: median %.2f ms, p99 %.2f ms, worst %.2f ms, over %.0f ms: "
        "%ld %s\n",
        "", run.frameMs.size(), median, p99, worst, kFrameGoalMs, static_cast<long>(over),
        over == 0 ? "(goal met)" : "(goal missed)");
}

// The same rows through SQLite's C API: one prepared insert, one transaction.
double referenceInserts(const QString& folder, int count) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The store's schema, made by opening it once.
    DBManager::sharedDBManager().setStoreFolder(folder);
    DBManager::sharedDBManager().objectContext();
    DBManager::sharedDBManager().resetDBManager();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder + "/mireval.sqlite").toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the reference store\n");
        std::exit(1);
    }
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr,
                 nullptr);
    const auto people = addressbook::AddressBook().allPeople();
    QElapsedTimer clock;
    clock.start();
    const auto entries = ReadAddressBook::entriesOf(people);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"AddressBook\" (\"PhoneNumber\", \"Name\", \"HaveIcon\", "
                       "\"RecordID\", \"RegisterStatus\", \"sectionIndex\") VALUES (?,?,?,?,0,?)",
                       -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& entry : entries) {
        const QByteArray number = entry.phoneNumber.toUtf8(), name = entry.name.toUtf8(),
                         section = entry.sectionIndex.toUtf8();
        sqlite3_bind_text(insert, 1, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, entry.haveIcon ? 1 : 0);
        sqlite3_bind_int64(insert, 4, entry.recordId);
        sqlite3_bind_text(insert, 5, section.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    std::printf("%-34s import %8.1f ms, %zu rows (numbers cleaned, no list)\n",
                "reference: SQLite C API", ms, entries.size());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toUtf8());
    {
        QSaveFile file(addressbook::AddressBook::filePath());
        file.open(QIODevice::WriteOnly);
        file.write(contactsText(count));
        file.commit();
    }
    std::printf("address-book import of %d contacts, main-thread frames every 16 ms\n", count);
    report("saves of 250 rows (the setting)", importWithFrames(250, home.path() + "/batched"));
    report("one save of every row", importWithFrames(0, home.path() + "/single"));
    referenceInserts(home.path() + "/reference", count);
    DBManager::sharedDBManager().setStoreFolder({});
    return 0;
}
