/*
 * Tests of an object store over SQLite: contexts that insert, fetch, change and save rows of the
 * "Note" entity; predicates and sort orders turned into queries; conflicts between saves; save
 * notices and merges; live lists that follow saves; and opening stores that are damaged or left by
 * a crash. The CoreDataTest fixture gives each test a coordinator on the store at
 * notePath("notes") and a main context. Other contexts, threads and bare SQLite connections then
 * write the same file beside it. storedValue reads the file past every context, so a test can tell
 * what a save really committed from what a context only holds. LiveListTest adds recorders for the
 * callbacks of a FetchedResultsController, and the CoreDataStoreTest cases build, damage and open
 * store files without the fixture.
 */
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStoreCoordinator.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnreadableFile.h"

#include "tests/platform/NoteModel.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <random>
#include <thread>

using coredata::FetchRequest;
using coredata::ManagedObjectContext;
using coredata::ManagedObjectPtr;
using coredata::Predicate;

namespace {

// Fixture holding one coordinator and one main context. The coordinator is shared, so every other
// context a test makes works on the same store file as `context`.
class CoreDataTest : public testing::Test {
  protected:
    void SetUp() override {
        // Work that earlier tests left on the main queue runs now, not inside this test.
        foundation::MainQueue::drain();
        coordinator = std::make_shared<coredata::PersistentStoreCoordinator>(makeNoteModel());
        coredata::Error error;
        // A fatal assertion here ends SetUp early, and gtest then skips the test body, so no test
        // ever runs with a null coordinator or store.
        ASSERT_TRUE(coordinator->addSQLiteStore(notePath("notes"), &error))
            << qPrintable(error.message);
        // The main context is a unique_ptr because some tests destroy it and make it again, one of
        // them from inside its own save notice.
        context = std::make_unique<ManagedObjectContext>(coordinator);
    }

    // Inserts a note into the main context but does not save it: a row reaches the file only at
    // the caller's next save. The object is returned so a test can change it, delete it or compare
    // it later.
    ManagedObjectPtr addNote(const QString& title, qint64 rank) {
        auto note = context->insertNewObject("Note");
        note->setValue("title", title);
        note->setValue("rank", rank);
        return note;
    }

    std::vector<QString> titles(const Predicate& predicate,
                                std::vector<coredata::SortDescriptor> sort = {}) {
        coredata::Error error;
        // The fetch runs through the main context, so its unsaved inserts, changes and deletions
        // count. A failed fetch records a test failure, and value_or then yields an empty list
        // rather than ending the test.
        auto rows = context->executeFetchRequest(FetchRequest{"Note", predicate, sort}, &error);
        EXPECT_TRUE(rows.has_value()) << qPrintable(error.message);
        std::vector<QString> result;
        for (const auto& row : rows.value_or(coredata::ObjectList{})) {
            result.push_back(row->value("title").toString());
        }
        return result;
    }

    // The one note of that title as `in` sees it.
    static ManagedObjectPtr noteIn(ManagedObjectContext& in, const QString& title) {
        coredata::Error error;
        auto rows = in.executeFetchRequest(
            FetchRequest{"Note", Predicate::format("title == %@", {title}), {}}, &error);
        // nullptr when no note or more than one note has that title, so a caller's null check
        // catches duplicate titles as well as missing ones.
        return rows && rows->size() == 1 ? rows->front() : nullptr;
    }

    // The stored value of a note's attribute, read past every context.
    QVariant storedValue(const QString& title, const char* column) {
        // A fresh read-only connection for each call sees only what has been committed, never a
        // context's unsaved changes.
        SQLite::Database db(coordinator->storePath().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(
            db, std::string("SELECT \"") + column + "\" FROM \"Note\" WHERE \"title\" = ?1");
        query.bind(1, title.toStdString());
        if (!query.executeStep()) {
            // No matching row and a NULL column both give an invalid QVariant. Tests rely on this
            // to expect QVariant() for a deleted row as well as for an emptied value.
            return {};
        }
        const SQLite::Column value = query.getColumn(0);
        // Integers come back as qint64, so comparisons use QVariant(qint64(...)). Any other
        // non-NULL value is read as text.
        return value.isNull()      ? QVariant()
               : value.isInteger() ? QVariant(qint64(value.getInt64()))
                                   : QVariant(QString::fromStdString(value.getString()));
    }

    // Shared with every extra context and thread a test starts, so they all reach the same store.
    std::shared_ptr<coredata::PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

TEST_F(CoreDataTest, ValuesOfEveryTypeSurviveASaveAndAFreshContext) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
    // One attribute of each type, and a title with Chinese characters and both kinds of quote.
    // Quotes inside the text must not break the SQL that stores it.
    auto note = context->insertNewObject("Note");
    note->setValue("title", QString::fromUtf8("中文 'quoted' \"double\""));
    note->setValue("rank", qint64(-7));
    note->setValue("done", true);
    note->setValue("score", 2.5);
    note->setValue("when", when);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));

    // A context made after the save holds no objects yet, so every value it reads comes from the
    // store rather than from the first context's copy.
    ManagedObjectContext other(coordinator);
    auto rows = other.executeFetchRequest(FetchRequest{"Note", {}, {}}, &error);
    ASSERT_TRUE(rows && rows->size() == 1);
    const auto& row = rows->front();
    EXPECT_EQ(row->value("title").toString(), QString::fromUtf8("中文 'quoted' \"double\""));
    EXPECT_EQ(row->value("rank").toLongLong(), -7);
    EXPECT_TRUE(row->value("done").toBool());
    EXPECT_DOUBLE_EQ(row->value("score").toDouble(), 2.5);
    EXPECT_EQ(row->value("when").toDateTime(), when);
    // Pointers are compared: the same row gives a separate object in each context.
    EXPECT_NE(row, note) << "each context has objects of its own";
}

// Texts are written through buffers kept from one statement to the next: each update stores
// exactly its own text, longer or shorter than the last, in any script.
TEST_F(CoreDataTest, EachSavedTextIsStoredWhole) {
    // Each text differs from the one before it in length or encoding. After 1000 'x' comes "", so
    // a buffer that kept the old length would leave stale characters in the row. "a" to "ÿ" keeps
    // one character, but the UTF-8 grows from 1 byte to 2.
    const QString texts[] = {QString::fromUtf8("中文"),
                             QString::fromUtf8("😀 and \xc3\xa9"),
                             QString(1000, QChar('x')),
                             "",
                             "a",
                             QString::fromUtf8("ÿ")};
    auto note = addNote("first", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    QString previous = "first";
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        note->setValue("title", text);
        ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
        // Looking the row up by the new text finds the note's rank 1 only if the stored title is
        // exactly that text, with no bytes left over from the longer text saved before it.
        EXPECT_EQ(storedValue(text, "rank"), QVariant(qint64(1)));
        EXPECT_EQ(storedValue(previous, "rank"), QVariant()) << "no other row holds the text";
        previous = text;
    }
}

TEST_F(CoreDataTest, AttributesAreFoundOnlyByTheirExactName) {
    auto note = addNote("kept", 3);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(note->value("rank").toLongLong(), 3);
    EXPECT_EQ(note->value(QString("rank")).toLongLong(), 3);
    EXPECT_EQ(note->value(QLatin1StringView("title")).toString(), "kept");
    // Near misses of "title" and "rank": a prefix, a longer name, another case, the empty name and
    // a trailing space. Each must read as no value and must not be written.
    for (const char* near : {"titl", "titles", "Title", "", "rank "}) {
        SCOPED_TRACE(near);
        EXPECT_FALSE(note->value(QLatin1StringView(near)).isValid());
        EXPECT_FALSE(note->value(QString(near)).isValid());
        note->setValue(QLatin1StringView(near), "changed");
        EXPECT_FALSE(context->hasChanges()) << "an unknown name changes nothing";
    }
    EXPECT_EQ(storedValue("kept", "title"), "kept");
}

// Whoever keeps objects between saves asks it whether anyone else wrote meanwhile.
TEST_F(CoreDataTest, TheStoreVersionMovesWithOtherConnectionsCommitsOnly) {
    // The store version is read before this context's own save, to be compared after it.
    const auto version = context->storeVersion();
    ASSERT_TRUE(version.has_value());
    addNote("own", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    // The context's own commit leaves the version unchanged, and asking twice gives the same
    // answer. A caller can therefore tell that nothing foreign happened since its last look.
    EXPECT_EQ(context->storeVersion(), version) << "its own save";
    EXPECT_EQ(context->storeVersion(), version) << "asking again";

    ManagedObjectContext other(coordinator);
    auto note = noteIn(other, "own");
    ASSERT_NE(note, nullptr);
    note->setValue("rank", qint64(2));
    ASSERT_TRUE(other.save(&error));
    const auto afterOther = context->storeVersion();
    EXPECT_NE(afterOther, version) << "another context's save";

    {
        // A bare SQLite connection commits outside any context or coordinator, as another program
        // would. The version must move for that too, not only for saves made through this
        // coordinator.
        SQLite::Database file(coordinator->storePath().toStdString(), SQLite::OPEN_READWRITE);
        file.exec("UPDATE \"Note\" SET \"rank\" = 3");
    }
    EXPECT_NE(context->storeVersion(), afterOther) << "another program's commit";
    // A context without a coordinator has no store and so no version: nullopt rather than some
    // default value.
    EXPECT_FALSE(ManagedObjectContext(nullptr).storeVersion().has_value()) << "no store";
}

TEST_F(CoreDataTest, EmptiedValuesStayEmptyAndEmptyTextStaysText) {
    // The title is the empty string, not missing. The rank is set and then emptied before the
    // first save, so it is stored as NULL from the start.
    auto note = addNote("", 3);
    note->setValue("rank", QVariant());
    note->setValue("score", 1.5);
    // A name the model does not know is ignored by the save rather than failing it.
    note->setValue("no such attribute", 9);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    note.reset();
    // The test drops its object and the context is reset, so the fetch below builds the note from
    // the stored row instead of returning the copy set up above.
    context->reset();

    auto rows = context->executeFetchRequest(FetchRequest{"Note", {}, {}}, &error);
    ASSERT_TRUE(rows && rows->size() == 1);
    const auto& row = rows->front();
    // An empty title comes back as a valid empty string, kept apart from a missing value.
    EXPECT_TRUE(row->value("title").isValid());
    EXPECT_EQ(row->value("title").toString(), "");
    EXPECT_FALSE(row->value("rank").isValid());
    EXPECT_FALSE(row->value("when").isValid());
    EXPECT_FALSE(row->value("no such attribute").isValid());
    EXPECT_EQ(storedValue("", "rank"), QVariant());
    // Emptying an attribute after the row exists writes NULL over the stored 1.5. storedValue then
    // returns QVariant(), as it does for a missing row.
    row->setValue("score", QVariant());
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(storedValue("", "score"), QVariant());
}

// Fetches of one form share a prepared statement: each takes its own values and window, and
// rows no one holds any more are read again from the store.
TEST_F(CoreDataTest, AFetchFormRunAgainTakesItsNewValuesAndReadsRowsAfresh) {
    addNote("a", 1);
    addNote("b", 2);
    addNote("c", 3);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    // Every run uses the same predicate form "rank >= %@", sort and window, with other values. A
    // limit of 0 means no limit. Trace {1, 1, 1}: ranks 1 to 3 match a, b, c; the offset skips a
    // and the limit keeps b.
    const struct {
        qint64 fromRank;
        int offset;
        int limit;
        std::vector<QString> titles;
    } runs[] = {
        {2, 0, 0, {"b", "c"}}, {1, 0, 0, {"a", "b", "c"}}, {1, 1, 1, {"b"}},
        {3, 0, 0, {"c"}},      {1, 0, 2, {"a", "b"}},
    };
    // Captures `error` by reference, so one fetch's error message shows with that run's failure.
    const auto fetch = [&](qint64 fromRank, int offset, int limit) {
        std::vector<QString> found;
        const auto rows =
            context->executeFetchRequest(FetchRequest{"Note",
                                                      Predicate::format("rank >= %@", {fromRank}),
                                                      {{"rank", true}},
                                                      offset,
                                                      limit},
                                         &error);
        EXPECT_TRUE(rows.has_value()) << qPrintable(error.message);
        for (const auto& row : rows.value_or(coredata::ObjectList{})) {
            found.push_back(row->value("title").toString());
        }
        return found;
    };
    for (const auto& run : runs) {
        EXPECT_EQ(fetch(run.fromRank, run.offset, run.limit), run.titles)
            << "from rank " << run.fromRank << ", offset " << run.offset;
    }

    ManagedObjectContext other(coordinator);
    // Another context renames b to B and adds d. The main context no longer holds b, since
    // addNote's result was dropped, so the next fetch must read b again from the store and show
    // "B", with the new row d.
    noteIn(other, "b")->setValue("title", "B");
    auto added = other.insertNewObject("Note");
    added->setValue("title", "d");
    added->setValue("rank", 4);
    ASSERT_TRUE(other.save(&error));
    EXPECT_EQ(fetch(2, 0, 0), (std::vector<QString>{"B", "c", "d"}));
}

TEST_F(CoreDataTest, FetchingARowTwiceGivesTheSameObject) {
    addNote("a", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    auto first = context->executeFetchRequest(FetchRequest{"Note", {}, {}}, &error);
    auto second = context->executeFetchRequest(
        FetchRequest{"Note", Predicate::format("title == %@", {"a"}), {}}, &error);
    ASSERT_TRUE(first && second);
    // Two different fetches that match the same row return one object. The context keeps a single
    // object per row.
    EXPECT_EQ(first->front().get(), second->front().get());
}

// An object someone holds is fetched again as it is, with whatever another connection stored
// in its row since: each value changed, emptied or filled in, and values read back as the store
// keeps them.
TEST_F(CoreDataTest, AHeldObjectFetchedAgainTakesWhatAnotherConnectionStored) {
    // The instant is built in UTC. The last case sets the same instant in local time and expects
    // it back as UTC, because the store keeps dates as milliseconds since the epoch and reads them
    // as UTC.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    const struct {
        const char* column;
        QVariant before;
        const char* storedElsewhere;  // SQL for the new value
        // Each case stores `before`, has a bare connection write `storedElsewhere` as SQL into
        // that column, and expects `after` once the note is fetched again. Trace {"when", when,
        // "1700000000124"}: the column gains one millisecond, so the held note must read
        // when.addMSecs(1).
        QVariant after;
    } cases[] = {
        {"title", QString::fromUtf8("中文"), "'中字'", QString::fromUtf8("中字")},
        {"title", QString("abc"), "'abd'", QString("abd")},
        {"title", QString(""), "NULL", QVariant()},
        {"title", QVariant(), "''", QString("")},
        {"rank", qint64(1), "2", qint64(2)},
        {"rank", qint64(1), "NULL", QVariant()},
        {"done", false, "1", true},
        {"score", 2.5, "2.75", 2.75},
        {"when", when, "1700000000124", when.addMSecs(1)},
        {"when", QVariant(), "1700000000123", when},
        // A date set in local time is held as the store reads it once fetched.
        {"when", when.toLocalTime(), "1700000000123", when},
    };
    coredata::Error error;
    for (const auto& change : cases) {
        SCOPED_TRACE(std::string(change.column) + " = " + change.storedElsewhere);
        // Clears the objects left by the previous case, so that case's deleted note does not show
        // up in this case's fetch.
        context->reset();
        auto note = context->insertNewObject("Note");
        note->setValue(change.column, change.before);
        ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
        // The first fetch makes the note a held, fetched object before the change made elsewhere.
        auto held = context->executeFetchRequest(FetchRequest{"Note", {}, {}}, &error);
        ASSERT_TRUE(held && !held->empty());
        SQLite::Database elsewhere(coordinator->storePath().toStdString(), SQLite::OPEN_READWRITE);
        elsewhere.exec(std::string("UPDATE \"Note\" SET \"") + change.column +
                       "\" = " + change.storedElsewhere +
                       " WHERE \"Z_PK\" = " + std::to_string(note->objectID()));

        auto again = context->executeFetchRequest(FetchRequest{"Note", {}, {}}, &error);
        ASSERT_TRUE(again && again->size() == 1) << qPrintable(error.message);
        // The refetch must return the very object the test holds, now with the stored value, not a
        // new object.
        ASSERT_EQ(again->front(), note);
        const QVariant value = note->value(change.column);
        EXPECT_EQ(value, change.after);
        // Validity is checked on its own, so the case where "" becomes NULL fails if the value
        // comes back as an empty string rather than as no value.
        EXPECT_EQ(value.isValid(), change.after.isValid());
        if (change.after.typeId() == QMetaType::QDateTime) {
            // QDateTime equality compares instants only, so the time spec is checked separately.
            // This catches a local-time value that is equal as an instant but not read back as the
            // store keeps it.
            EXPECT_EQ(value.toDateTime().timeSpec(), change.after.toDateTime().timeSpec());
        }
        // A value taken in from the store is not an unsaved change of this context.
        EXPECT_FALSE(context->hasChanges());
        // Deleted and saved, so the next case's fetch of all notes finds only its own row.
        context->deleteObject(note);
        ASSERT_TRUE(context->save(&error));
    }
}

TEST_F(CoreDataTest, ValuesWithQuotesAndSqlMetacharactersAreMatchedLiterally) {
    // Titles that would change the meaning of a query if pasted into SQL, and wildcard characters
    // of LIKE. Each must match only itself.
    const QStringList hostile = {
        "x' OR '1'='1", "a\"; DROP TABLE \"Note\"; --", "100%_*?", "", "back\\slash", "semi;colon"};
    for (const QString& title : hostile) {
        addNote(title, 1);
    }
    addNote("plain", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    for (const QString& title : hostile) {
        EXPECT_EQ(titles(Predicate::format("title == %@", {title})), std::vector<QString>{title})
            << qPrintable(title);
    }
    // CONTAINS with "%_" matches only the title holding those characters literally, not every
    // title as a LIKE pattern would.
    EXPECT_EQ(titles(Predicate::format("title CONTAINS %@", {"%_"})),
              std::vector<QString>{"100%_*?"});
    EXPECT_EQ(titles(Predicate::format("title BEGINSWITH %@", {"x'"})),
              std::vector<QString>{"x' OR '1'='1"});
    // [c] makes the match ignore case: "COLON" matches the end of "semi;colon".
    EXPECT_EQ(titles(Predicate::format("title ENDSWITH[c] %@", {"COLON"})),
              std::vector<QString>{"semi;colon"});
    // A quoted literal written in the format text itself, with its quotes escaped by backslashes,
    // must give the same single row as passing the value as an argument.
    EXPECT_EQ(titles(Predicate::format("title == 'x\\' OR \\'1\\'=\\'1'")),
              std::vector<QString>{"x' OR '1'='1"});
    // The hostile titles plus "plain": seven rows, so no title dropped or altered the table.
    EXPECT_EQ(titles({}).size(), hostile.size() + 1) << "the table is intact";
}

TEST_F(CoreDataTest, PredicateForms) {
    // "one" has done true, "two" never has done set, and "three" has it set to false. The nil and
    // false cases therefore pick different rows.
    addNote("one", 1)->setValue("done", true);
    addNote("two", 2);
    addNote("three", 3)->setValue("done", false);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    struct Case {
        Predicate predicate;
        std::vector<QString> expected;
    };
    const std::vector<Case> cases = {
        {Predicate::format("rank > 1 AND rank <= %d", {3}), {"two", "three"}},
        {Predicate::format("(rank == 1) OR (SELF.title == %@)", {"three"}), {"one", "three"}},
        {Predicate::format("NOT rank == 2"), {"one", "three"}},
        {Predicate::format("rank != 2 && done == YES"), {"one"}},
        {Predicate::format("done == nil"), {"two"}},
        {Predicate::format("done == %@", {false}), {"three"}},
        {Predicate::format("%K == %@", {"title", "two"}), {"two"}},
        {Predicate::format("title IN %@", {QVariant(QVariantList{"one", "three", "nine"})}),
         {"one", "three"}},
        {Predicate::format("rank == '2'"), {"two"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(c.predicate), c.expected) << qPrintable(c.predicate.formatText());
    }
}

TEST_F(CoreDataTest, BadPredicatesAndSortKeysAreErrorsNotSql) {
    // Each form must fail as InvalidPredicate before any SQL runs. The %K argument is text that
    // would close a quoted column name and add a condition, and it must be refused as no
    // attribute.
    const std::vector<Predicate> bad = {
        Predicate::format("title == %@"),                      // missing argument
        Predicate::format("nosuch == 1"),                      // unknown attribute
        Predicate::format("%K == 1", {"title\" = 1 OR \"x"}),  // key argument that is no attribute
        Predicate::format("title == 'open"), Predicate::format("title ==")};
    for (const auto& predicate : bad) {
        coredata::Error error;
        EXPECT_FALSE(context->executeFetchRequest(FetchRequest{"Note", predicate, {}}, &error))
            << qPrintable(predicate.formatText());
        EXPECT_EQ(error.code, coredata::Error::InvalidPredicate);
    }
    coredata::Error error;
    EXPECT_FALSE(
        context->executeFetchRequest(FetchRequest{"Note", {}, {{"rank; DROP", true}}}, &error));
    EXPECT_EQ(error.code, coredata::Error::UnknownKey);
    EXPECT_FALSE(context->executeFetchRequest(FetchRequest{"Nope", {}, {}}, &error));
    EXPECT_EQ(error.code, coredata::Error::UnknownEntity);
}

TEST_F(CoreDataTest, SortOrdersAndStoreOrderForTies) {
    addNote("b", 2);
    addNote("a", 1);
    addNote("c", 2);
    addNote("d", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    // No sort gives store order, which is insertion order: b, a, c, d.
    EXPECT_EQ(titles({}), (std::vector<QString>{"b", "a", "c", "d"}));
    // Descending by rank reverses the ties too: c before b, and d before a. The result is the
    // exact reverse of ascending by rank (a, d, b, c).
    EXPECT_EQ(titles({}, {{"rank", false}}), (std::vector<QString>{"c", "b", "d", "a"}));
    EXPECT_EQ(titles({}, {{"rank", true}, {"title", false}}),
              (std::vector<QString>{"d", "a", "c", "b"}));
    // Offset 1, limit 2 over store order b, a, c, d gives a and c.
    auto window = context->executeFetchRequest(FetchRequest{"Note", {}, {}, 1, 2}, &error);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->size(), 2u);
    EXPECT_EQ((*window)[0]->value("title").toString(), "a");
}

// A descending fetch is the exact reverse of the ascending one, ties included, so pages can be
// walked from the newest end by a limit and a key of the last row seen: (rank, objectID).
TEST_F(CoreDataTest, PagesWalkFromTheNewestEndByRankAndObjectID) {
    // Titles a to g get these ranks in turn. Ascending by rank with ties in store order gives a,
    // f, b, c, d, g, e.
    const std::vector<qint64> ranks = {1, 2, 2, 2, 3, 1, 2};
    for (size_t i = 0; i < ranks.size(); ++i) {
        addNote(QString(QChar('a' + int(i))), ranks[i]);
    }
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    const std::vector<QString> ascending = titles({}, {{"rank", true}});
    ASSERT_EQ(ascending, (std::vector<QString>{"a", "f", "b", "c", "d", "g", "e"}));
    const std::vector<QString> descending(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(titles({}, {{"rank", false}}), descending);

    // A page size of 8 is larger than the seven notes, so the walk also meets a first page that is
    // already the whole list.
    for (int pageSize : {1, 2, 3, 8}) {
        SCOPED_TRACE(pageSize);
        std::vector<QString> walked;
        // An empty predicate for the first page. Each later page starts after the last row seen,
        // and an empty page ends the walk.
        Predicate before;
        for (;;) {
            FetchRequest request{"Note", before, {{"rank", false}}};
            request.fetchLimit = pageSize;
            const auto page = context->executeFetchRequest(request, &error);
            ASSERT_TRUE(page) << qPrintable(error.message);
            if (page->empty()) {
                break;
            }
            for (const auto& row : *page) {
                walked.push_back(row->value("title").toString());
            }
            const auto& last = page->back();
            // Keyset for the next page: a lower rank, or the same rank and a smaller objectID.
            // This matches the fetch only because ties in the descending order come in falling
            // objectID order. Page size 2: the first page is e, g; the next takes rank <= 2 and
            // (rank < 2 or id below g's), giving d, c.
            before =
                Predicate::format("rank <= %@ AND (rank < %@ OR objectID < %@)",
                                  {last->value("rank"), last->value("rank"), last->objectID()});
        }
        EXPECT_EQ(walked, descending);
    }
}

TEST_F(CoreDataTest, FetchesSeeUnsavedChangesOfTheirOwnContextOnly) {
    addNote("kept", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    // A fetch result that the test holds as `kept`, so the later change and deletion affect an
    // object the context already has.
    auto kept = context->executeFetchRequest(FetchRequest{"Note", {}, {}}, &error)->front();
    addNote("pending", 5);
    kept->setValue("rank", qint64(9));
    // Both unsaved changes count: the new "pending" with rank 5, and "kept", whose stored rank 1
    // is now 9 in this context.
    EXPECT_EQ(titles(Predicate::format("rank > 4")), (std::vector<QString>{"kept", "pending"}));
    context->deleteObject(kept);
    // The unsaved deletion hides "kept" from this context's own fetch at once.
    EXPECT_EQ(titles({}), std::vector<QString>{"pending"});
    ASSERT_TRUE(context->save(&error));
    ManagedObjectContext other(coordinator);
    // A second context sees only the saved result: "pending", without "kept".
    auto rows = other.executeFetchRequest(FetchRequest{"Note", {}, {}}, &error);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front()->value("title").toString(), "pending");
}

// A count agrees with the fetch it stands for: unsaved inserts, changes and deletions count,
// the window does not, and a bad predicate is an error.
TEST_F(CoreDataTest, ACountAgreesWithItsFetchIncludingUnsavedChanges) {
    for (qint64 rank = 1; rank <= 5; ++rank) {
        addNote(QString("n%1").arg(rank), rank);
    }
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    const auto count = [&](const QString& format) {
        FetchRequest request{"Note", Predicate::format(format), {}};
        // Offset and limit of 1 are set to show that a count ignores the window: it counts 3
        // notes, not 1.
        request.fetchOffset = 1;
        request.fetchLimit = 1;
        return context->countForFetchRequest(request, &error);
    };
    EXPECT_EQ(count("rank > 2"), 3);
    addNote("pending", 7);
    context->deleteObject(noteIn(*context, "n3"));
    noteIn(*context, "n1")->setValue("rank", qint64(9));
    EXPECT_EQ(count("rank > 2"), qint64(titles(Predicate::format("rank > 2")).size()));
    // After the unsaved changes, rank > 2 covers n4, n5, "pending" (7) and n1 (now 9), while n3 is
    // deleted: 4, the same as the fetch.
    EXPECT_EQ(count("rank > 2"), 4);
    // A predicate that does not parse gives nullopt, not a count of 0.
    EXPECT_FALSE(count("rank >").has_value());
}

TEST_F(CoreDataTest, SavesOfTwoContextsKeepEachOthersChangesToOtherAttributes) {
    addNote("shared", 1)->setValue("score", 1.0);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    ManagedObjectContext other(coordinator);
    // The same row as two objects in two contexts, each changing a different attribute.
    auto mine = noteIn(*context, "shared");
    auto theirs = noteIn(other, "shared");
    ASSERT_TRUE(mine && theirs);

    mine->setValue("rank", qint64(2));
    theirs->setValue("score", 7.5);
    ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
    // The second save succeeds although its copy of the row is older. It writes only the score, so
    // the rank of 2 committed by the first save is kept.
    ASSERT_TRUE(other.save(&error)) << qPrintable(error.message);
    EXPECT_EQ(storedValue("shared", "rank"), QVariant(qint64(2)));
    // The main context reads the score the other context saved, since a fetch takes in stored
    // values for attributes without unsaved changes.
    EXPECT_DOUBLE_EQ(noteIn(*context, "shared")->value("score").toDouble(), 7.5);

    // `theirs` last read rank 1, but the store now holds 2, so setting 2 asks for what is already
    // stored and is no conflict.
    theirs->setValue("rank", qint64(2));  // what the store already holds: no conflict
    ASSERT_TRUE(other.save(&error)) << qPrintable(error.message);

    int notices = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Observes only saves of `other`, to count whether this save posts a notice.
    const auto token = center.addObserver(ManagedObjectContext::DidSaveNotification, &other,
                                          [&](const auto&) { ++notices; });
    theirs->setValue("score", 1.0);
    // Changed and changed back to the stored value, the object has nothing to write, so the save
    // posts no DidSave notice.
    theirs->setValue("score", 7.5);  // back to the stored value: nothing to write
    ASSERT_TRUE(other.save(&error));
    center.removeObserver(token);
    EXPECT_EQ(notices, 0);
}

TEST_F(CoreDataTest, ASaveOverARowChangedOrDeletedElsewhereFailsAndCanBeRetried) {
    // Run once with the row changed by another context and once with it deleted there. A fresh
    // title each round keeps the rounds apart.
    for (const bool deletedElsewhere : {false, true}) {
        SCOPED_TRACE(deletedElsewhere ? "deleted elsewhere" : "changed elsewhere");
        const QString title = deletedElsewhere ? "deleted" : "changed";
        addNote(title, 1);
        coredata::Error error;
        ASSERT_TRUE(context->save(&error));
        ManagedObjectContext other(coordinator);
        auto mine = noteIn(*context, title);
        auto theirs = noteIn(other, title);
        if (deletedElsewhere) {
            other.deleteObject(theirs);
        } else {
            theirs->setValue("rank", qint64(5));
        }
        ASSERT_TRUE(other.save(&error));

        // Both changes are made after the other context committed, over a copy that is now out of
        // date.
        mine->setValue("rank", qint64(9));
        mine->setValue("done", true);
        EXPECT_FALSE(context->save(&error));
        EXPECT_EQ(error.code, coredata::Error::SaveConflict);
        // The conflict names the object it concerns, so the caller knows which objects to refresh.
        EXPECT_EQ(error.conflictingObjects, (std::vector<ManagedObjectPtr>{mine}));
        EXPECT_TRUE(context->hasChanges()) << "the changes stay for the caller to decide";
        // A failed save writes nothing: the row keeps rank 5, or stays absent.
        EXPECT_EQ(storedValue(title, "rank"), deletedElsewhere ? QVariant() : QVariant(qint64(5)));

        // Refreshing while keeping the changes takes in the stored row or its deletion, and keeps
        // the unsaved rank 9 and done true. After that the save goes through.
        context->refreshObject(mine, true);
        ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
        if (deletedElsewhere) {
            EXPECT_TRUE(mine->isDeleted());
            // A row deleted elsewhere leaves the object deleted and outside any context once the
            // save is retried.
            EXPECT_EQ(mine->managedObjectContext(), nullptr);
            EXPECT_EQ(noteIn(*context, title), nullptr);
        } else {
            EXPECT_EQ(storedValue(title, "rank"), QVariant(qint64(9)));
            // The row now holds both of this context's changes over the other context's rank 5.
            // done is read back as integer 1.
            EXPECT_EQ(storedValue(title, "done"), QVariant(qint64(1)));
        }
    }
}

// A row this context saved last is written again without reading it back, unless another
// connection committed since: then a change of the same attribute or a deletion there is a
// conflict, whoever made it.
TEST_F(CoreDataTest, ARowSavedHereAndChangedElsewhereSinceIsNotOverwritten) {
    enum class Elsewhere { Nothing, OtherRowChanged, SameAttribute, OtherAttribute, Deleted };
    // `throughAContext` says whether the change elsewhere is saved by another context or executed
    // on a bare connection. `storedTitle` is null where the row must be gone at the end.
    const struct {
        const char* name;
        Elsewhere change;
        bool throughAContext;
        bool conflict;
        qint64 storedRank;
        QString storedTitle;
    } cases[] = {
        {"nothing", Elsewhere::Nothing, true, false, 9, "nothing"},
        {"another row, a context", Elsewhere::OtherRowChanged, true, false, 9,
         "another row, a context"},
        {"same attribute, a context", Elsewhere::SameAttribute, true, true, 5,
         "same attribute, a context"},
        {"same attribute, a bare connection", Elsewhere::SameAttribute, false, true, 5,
         "same attribute, a bare connection"},
        {"other attribute, a bare connection", Elsewhere::OtherAttribute, false, false, 9,
         "renamed"},
        {"deleted, a context", Elsewhere::Deleted, true, true, 0, {}},
        {"deleted, a bare connection", Elsewhere::Deleted, false, true, 0, {}},
    };
    coredata::Error error;
    // Saved with the first case's note. It is the other row that the OtherRowChanged case changes.
    auto bystander = addNote("bystander", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = c.name;
        auto mine = addNote(title, 1);
        ASSERT_TRUE(context->save(&error));
        mine->setValue("rank", qint64(2));
        // The second save makes this context the last writer of the row, which is the state the
        // comment above concerns.
        ASSERT_TRUE(context->save(&error))
            << "saved twice here: the row is as this context left it";

        ManagedObjectContext other(coordinator);
        SQLite::Database bare(coordinator->storePath().toStdString(), SQLite::OPEN_READWRITE);
        // For OtherRowChanged the other context changes the bystander, not the row under test.
        auto theirs = noteIn(other, c.change == Elsewhere::OtherRowChanged ? "bystander" : title);
        ASSERT_NE(theirs, nullptr);
        // The title is spliced into SQL here. The case names contain no quote character, which
        // keeps the statement well formed.
        const std::string where = "WHERE \"title\" = '" + title.toStdString() + "'";
        switch (c.change) {
            case Elsewhere::Nothing:
                break;
            case Elsewhere::OtherRowChanged:
                theirs->setValue("rank", qint64(7));
                break;
            case Elsewhere::SameAttribute:
                if (c.throughAContext)
                    theirs->setValue("rank", qint64(5));
                else
                    bare.exec("UPDATE \"Note\" SET \"rank\" = 5 " + where);
                break;
            case Elsewhere::OtherAttribute:
                bare.exec("UPDATE \"Note\" SET \"title\" = 'renamed' " + where);
                break;
            case Elsewhere::Deleted:
                if (c.throughAContext)
                    other.deleteObject(theirs);
                else
                    bare.exec("DELETE FROM \"Note\" " + where);
                break;
        }
        // For the bare-connection cases `other` has nothing to write, and its save just succeeds.
        ASSERT_TRUE(other.save(&error));

        // Written over the row this context saved last. This save is where the conflict, or its
        // absence, shows.
        mine->setValue("rank", qint64(9));
        EXPECT_EQ(context->save(&error), !c.conflict);
        if (c.conflict) {
            EXPECT_EQ(error.code, coredata::Error::SaveConflict);
            // Refreshing without keeping changes drops the rejected rank 9, so it is not carried
            // into the next case's saves.
            context->refreshObject(mine, false);
        }
        const QString stored = c.change == Elsewhere::OtherAttribute ? "renamed" : title;
        // The rank column shows what won: 9 when this save went through, 5 when the conflict kept
        // the other writer's value, and no row after a deletion.
        EXPECT_EQ(storedValue(stored, "rank"),
                  c.storedTitle.isNull() ? QVariant() : QVariant(c.storedRank));
        EXPECT_EQ(storedValue(stored, "title"),
                  c.storedTitle.isNull() ? QVariant() : QVariant(c.storedTitle));
    }
}

TEST_F(CoreDataTest, RefreshingWithoutKeepingChangesTakesTheStoredRow) {
    addNote("row", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    ManagedObjectContext other(coordinator);
    noteIn(other, "row")->setValue("rank", qint64(3));
    ASSERT_TRUE(other.save(&error));
    auto mine = noteIn(*context, "row");
    // The other context's rank 3 is taken in by this fetch because the object had no unsaved
    // change.
    EXPECT_EQ(mine->value("rank").toLongLong(), 3) << "a fetch refreshes an unchanged object";
    mine->setValue("title", "renamed");
    // A note inserted and deleted before any save leaves nothing to store.
    context->deleteObject(addNote("never saved", 2));
    // Without keeping changes, the refresh drops the rename and takes the stored row, so the
    // context has no changes at all.
    context->refreshObject(mine, false);
    EXPECT_EQ(mine->value("title").toString(), "row");
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(CoreDataTest, AFetchWithUnsavedChangesDoesNotWaitForAnotherWriter) {
    addNote("saved", 1);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    auto saved = noteIn(*context, "saved");
    saved->setValue("rank", qint64(7));
    addNote("unsaved", 8);

    SQLite::Database writer(coordinator->storePath().toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock and holds it with an uncommitted row. The fetches below
    // must answer without waiting for that lock to be released.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO \"Note\" (\"title\", \"rank\") VALUES ('uncommitted', 9)");
    // Only the main context's unsaved ranks 7 and 8 pass "rank > 5". The writer's uncommitted row
    // of rank 9 is not seen.
    EXPECT_EQ(titles(Predicate::format("rank > 5"), {{"rank", false}}),
              (std::vector<QString>{"unsaved", "saved"}));
    auto window =
        context->executeFetchRequest(FetchRequest{"Note", {}, {{"rank", true}}, 1, 1}, &error);
    ASSERT_TRUE(window) << qPrintable(error.message);
    ASSERT_EQ(window->size(), 1u);
    EXPECT_EQ(window->front()->value("title").toString(), "unsaved");
    writer.exec("COMMIT");

    // Once the writer commits, the save can take the write lock, and the committed row joins the
    // results.
    ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
    EXPECT_EQ(titles({}, {{"rank", true}}),
              (std::vector<QString>{"saved", "unsaved", "uncommitted"}));
}

TEST_F(CoreDataTest, SavesOfABackgroundContextMergeIntoTheMainContext) {
    addNote("kept", 1);
    addNote("gone", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    auto kept = noteIn(*context, "kept");
    auto gone = noteIn(*context, "gone");
    // An unsaved change to score, while the background save below changes rank. The merge must
    // keep it.
    kept->setValue("score", 0.5);  // an unsaved change of another attribute

    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        ManagedObjectContext::DidSaveNotification, nullptr,
        [this](const foundation::Notification& notice) {
            // The main context's own saves are skipped, so only the worker's changes are merged.
            if (notice.object == context.get()) {
                return;
            }
            const auto changes = notice.userInfo.value(ManagedObjectContext::ChangesKey)
                                     .value<coredata::SaveChanges>();
            // The merge is not done inside the observer but posted to the main queue. It runs at
            // the drain() after the join, which is expected to report exactly one piece of work.
            foundation::MainQueue::post([this, changes] { context->mergeChanges(changes); });
        });
    // The worker context is made and used only on its own thread, through the shared coordinator.
    std::thread background([this] {
        ManagedObjectContext worker(coordinator);
        noteIn(worker, "kept")->setValue("rank", qint64(4));
        worker.deleteObject(noteIn(worker, "gone"));
        auto added = worker.insertNewObject("Note");
        added->setValue("title", "added");
        added->setValue("rank", qint64(3));
        coredata::Error saveError;
        EXPECT_TRUE(worker.save(&saveError)) << qPrintable(saveError.message);
    });
    background.join();
    center.removeObserver(token);
    EXPECT_EQ(foundation::MainQueue::drain(), 1);

    EXPECT_EQ(kept->value("rank").toLongLong(), 4);
    EXPECT_DOUBLE_EQ(kept->value("score").toDouble(), 0.5);
    // The merge marks the main context's object for "gone" as deleted, since the worker deleted
    // that row.
    EXPECT_TRUE(gone->isDeleted());
    ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
    EXPECT_EQ(storedValue("kept", "rank"), QVariant(qint64(4)));
    // "added" (rank 3) and "kept" (rank 4, merged and saved) remain. "gone" was removed by the
    // worker.
    EXPECT_EQ(titles({}, {{"rank", true}}), (std::vector<QString>{"added", "kept"}));
}

// A logout inside a save's notice deletes the context that is still saving.
TEST_F(CoreDataTest, AContextDeletedByItsOwnSaveNoticeIsNotTouchedAfterIt) {
    // Run for a plain save and for saveDurably, since either can post the notice that deletes the
    // context.
    for (const bool durable : {false, true}) {
        SCOPED_TRACE(durable ? "durable save" : "plain save");
        const QString title = durable ? "durable" : "plain";
        addNote(title, 1);
        auto& center = foundation::NotificationCenter::defaultCenter();
        const auto token =
            center.addObserver(ManagedObjectContext::DidSaveNotification, context.get(),
                               [this](const auto&) { context.reset(); });
        // A raw pointer is taken because the observer resets `context`, which destroys the object
        // while its save is still under way.
        ManagedObjectContext* saving = context.get();
        coredata::Error error;
        const bool saved = durable ? saving->saveDurably(&error) : saving->save(&error);
        center.removeObserver(token);
        EXPECT_TRUE(saved) << qPrintable(error.message);
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(storedValue(title, "rank"), QVariant(qint64(1)));
        // A new main context for the next round.
        context = std::make_unique<ManagedObjectContext>(coordinator);
    }
}

TEST_F(CoreDataTest, DidSaveNoticeCarriesInsertedUpdatedAndDeletedRows) {
    auto changed = addNote("changed", 1);
    auto removed = addNote("removed", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));

    std::vector<foundation::Notification> notices;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(ManagedObjectContext::DidSaveNotification, context.get(),
                                          [&](const auto& notice) { notices.push_back(notice); });
    auto added = addNote("added", 3);
    // Inserted and deleted within one batch, so it must appear in none of the notice's lists.
    auto discarded = addNote("discarded", 4);
    context->deleteObject(discarded);
    changed->setValue("rank", qint64(10));
    context->deleteObject(removed);
    ASSERT_TRUE(context->save(&error));
    // The second save has nothing to write, so `notices` must still hold exactly one notice.
    ASSERT_TRUE(context->save(&error)) << "a save without changes posts nothing";
    center.removeObserver(token);

    ASSERT_EQ(notices.size(), 1u);
    auto objects = [&](const QString& key) {
        coredata::ConstObjectList list;
        for (const QVariant& v : notices[0].userInfo.value(key).toList()) {
            list.push_back(v.value<coredata::ConstObjectPtr>());
        }
        return list;
    };
    EXPECT_EQ(notices[0].object, context.get());
    EXPECT_EQ(objects(ManagedObjectContext::InsertedObjectsKey), coredata::ConstObjectList{added});
    EXPECT_EQ(objects(ManagedObjectContext::UpdatedObjectsKey), coredata::ConstObjectList{changed});
    EXPECT_EQ(objects(ManagedObjectContext::DeletedObjectsKey), coredata::ConstObjectList{removed});
    // An inserted object has a positive objectID by the time observers see it.
    EXPECT_GT(added->objectID(), 0);
}

TEST_F(CoreDataTest, FetchedResultsFollowInsertsAndDeletesBySection) {
    addNote("apple", 1);
    addNote("berry", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));

    coredata::FetchedResultsController list(
        *context, FetchRequest{"Note", {}, {{"rank", true}, {"title", true}}}, "rank");
    ASSERT_TRUE(list.performFetch(&error));
    ASSERT_EQ(list.sections().size(), 2u);

    using Change = coredata::FetchedResultsController::ChangeType;
    std::vector<std::pair<QString, Change>> changes;
    int batches = 0;
    // The first callback is counted once per save that touched the list. The second records each
    // row's change, and the other two are left empty.
    list.setCallbacks({[&] { ++batches; },
                       [&](const coredata::ConstObjectPtr& object, Change type, auto, auto) {
                           changes.emplace_back(object->value("title").toString(), type);
                       },
                       {},
                       {}});
    addNote("avocado", 1);
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(changes, (std::vector<std::pair<QString, Change>>{{"avocado", Change::Insert}}));
    ASSERT_EQ(list.sections()[0].objects.size(), 2u);
    EXPECT_EQ(list.sections()[0].name, "1");
    // Within section "1", sorted by title, "avocado" comes after "apple" at row 1.
    EXPECT_EQ(list.objectAtIndexPath({0, 1})->value("title").toString(), "avocado");

    changes.clear();
    // The list returns read-only objects, and objectForWriting gives the context's writable object
    // for the same row.
    context->deleteObject(context->objectForWriting(list.objectAtIndexPath({1, 0})));
    context->objectForWriting(list.objectAtIndexPath({0, 0}))->setValue("score", 1.0);
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(changes, (std::vector<std::pair<QString, Change>>{{"apple", Change::Update},
                                                                {"berry", Change::Delete}}));
    // Deleting "berry" empties section "2", so it goes, leaving one section.
    EXPECT_EQ(list.sections().size(), 1u);
    EXPECT_EQ(batches, 2);
}

using Change = coredata::FetchedResultsController::ChangeType;
using ReportedChange = std::pair<QString, Change>;

class LiveListTest : public CoreDataTest {
  protected:
    // Besides recording each change, it checks that deletions and inserts have only the old or
    // only the new path, and that the new path already holds the object in the list.
    void watch(coredata::FetchedResultsController& list) {
        list.setCallbacks({{},
                           [this, &list](const coredata::ConstObjectPtr& object, Change type,
                                         auto oldPath, auto newPath) {
                               changes.emplace_back(object->value("title").toString(), type);
                               EXPECT_EQ(oldPath.has_value(), type != Change::Insert);
                               EXPECT_EQ(newPath.has_value(), type != Change::Delete);
                               if (newPath) {
                                   EXPECT_EQ(list.objectAtIndexPath(*newPath), object);
                               }
                           },
                           {},
                           [this](const QString& name, int index, Change type) {
                               sectionChanges.push_back({name, index, type});
                           }});
    }
    // The list's titles, which must equal a fresh fetch's.
    std::vector<QString> listed(const coredata::FetchedResultsController& list,
                                const FetchRequest& request) {
        std::vector<QString> shown;
        for (const auto& object : list.fetchedObjects()) {
            shown.push_back(object->value("title").toString());
        }
        // The live list must equal a fresh fetch with the same predicate and sort after every
        // series of changes.
        EXPECT_EQ(shown, titles(request.predicate, request.sortDescriptors));
        return shown;
    }

    struct SectionChange {
        QString name;
        int index;
        Change type;
        bool operator==(const SectionChange&) const = default;
    };
    std::vector<ReportedChange> changes;
    std::vector<SectionChange> sectionChanges;
};

TEST_F(LiveListTest, OnlyRowsThatChangedPlaceAreReportedAsMoved) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, qint64>> newRanks;  // title -> rank; rank < 0: delete
        std::vector<ReportedChange> expected;
    };
    // Notes a to h start at ranks 10 to 80, and the list shows rank < 100. Worked examples: b
    // moving from 20 to 15 stays between a (10) and c (30), an Update. c moving from 30 to 45
    // passes d (40), a Move. f at 1000 fails the predicate, a Delete.
    const std::vector<Case> cases = {
        {"first to last", {{"a", 90}}, {{"a", Change::Move}}},
        {"last to first", {{"h", 0}}, {{"h", Change::Move}}},
        {"past one neighbour", {{"c", 45}}, {{"c", Change::Move}}},
        {"changed but in place", {{"b", 15}}, {{"b", Change::Update}}},
        {"two trade places", {{"a", 75}, {"g", 5}}, {{"a", Change::Move}, {"g", Change::Move}}},
        {"two change, one moves",
         {{"b", 25}, {"e", 85}},
         {{"b", Change::Update}, {"e", Change::Move}}},
        {"a new first row", {{"new", 1}}, {{"new", Change::Insert}}},
        {"a row deleted", {{"d", -1}}, {{"d", Change::Delete}}},
        {"a row leaves the list", {{"f", 1000}}, {{"f", Change::Delete}}},
    };
    const FetchRequest request{"Note", Predicate::format("rank < 100"), {{"rank", true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate context clears the store and writes the eight notes, so the main context's
        // list is built afresh each case without noticing that setup.
        ManagedObjectContext store(coordinator);
        for (const auto& old : store.executeFetchRequest(FetchRequest{"Note", {}, {}}, nullptr)
                                   .value_or(coredata::ObjectList{})) {
            store.deleteObject(old);
        }
        std::map<QString, ManagedObjectPtr> notes;
        for (int i = 0; i < 8; ++i) {
            const QString title(QChar('a' + i));
            notes[title] = store.insertNewObject("Note");
            notes[title]->setValue("title", title);
            notes[title]->setValue("rank", qint64(10 * (i + 1)));
        }
        coredata::Error error;
        ASSERT_TRUE(store.save(&error));
        coredata::FetchedResultsController list(*context, request);
        ASSERT_TRUE(list.performFetch(&error));
        changes.clear();
        watch(list);
        for (const auto& [title, rank] : c.newRanks) {
            auto note = noteIn(*context, title);
            // A title not yet stored, such as "new", is inserted here rather than changed.
            if (note == nullptr) {
                note = context->insertNewObject("Note");
                note->setValue("title", title);
            }
            if (rank < 0) {
                context->deleteObject(note);
            } else {
                note->setValue("rank", rank);
            }
        }
        ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
        EXPECT_EQ(changes, c.expected);
        listed(list, request);
    }
}

// A live list sorted downwards places a new row among its ties where a fresh fetch does: the
// newest stored first.
TEST_F(LiveListTest, ADescendingListPlacesNewTiesAsAFetchDoes) {
    addNote("a", 1);
    addNote("b", 1);
    addNote("c", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    const FetchRequest request{"Note", {}, {{"rank", false}}};
    coredata::FetchedResultsController list(*context, request);
    ASSERT_TRUE(list.performFetch(&error));
    watch(list);
    // "d" ties with a and b at rank 1, and "e" ties with c at rank 2. The fresh fetch puts each
    // first among its ties, as the newest stored row.
    addNote("d", 1);
    addNote("e", 2);
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(listed(list, request), (std::vector<QString>{"e", "c", "d", "b", "a"}));
}

TEST_F(LiveListTest, SectionsAppearAndDisappear) {
    addNote("apple", 1);
    addNote("berry", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    const FetchRequest request{"Note", {}, {{"rank", true}, {"title", true}}};
    coredata::FetchedResultsController list(*context, request, "rank");
    ASSERT_TRUE(list.performFetch(&error));
    watch(list);

    // "cherry" brings a new rank 3, and so a new section "3" at index 2. "avocado" joins the
    // existing section "1".
    addNote("cherry", 3);
    addNote("avocado", 1);
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(sectionChanges, (std::vector<SectionChange>{{"3", 2, Change::Insert}}));
    EXPECT_EQ(changes, (std::vector<ReportedChange>{{"avocado", Change::Insert},
                                                    {"cherry", Change::Insert}}));
    EXPECT_EQ(list.indexPathForObject(noteIn(*context, "cherry")),
              (coredata::FetchedResultsController::IndexPath{2, 0}));

    changes.clear();
    sectionChanges.clear();
    context->deleteObject(noteIn(*context, "berry"));
    // Deleting "berry" empties section "2" (index 1). "apple" moving to rank 5 opens section "5",
    // which lands at index 2 after "1" and "3", and is reported as a Move.
    noteIn(*context, "apple")->setValue("rank", qint64(5));
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(sectionChanges,
              (std::vector<SectionChange>{{"2", 1, Change::Delete}, {"5", 2, Change::Insert}}));
    EXPECT_EQ(changes,
              (std::vector<ReportedChange>{{"apple", Change::Move}, {"berry", Change::Delete}}));
    ASSERT_EQ(list.sections().size(), 3u);
    EXPECT_EQ(list.sections()[0].name, "1");
    EXPECT_EQ(list.sections()[2].objects.front()->value("title").toString(), "apple");
    listed(list, request);
}

TEST_F(LiveListTest, TheReportedChangesTurnTheOldListIntoTheNewOne) {
    const FetchRequest request{
        "Note", Predicate::format("rank < 8"), {{"rank", true}, {"title", true}}};
    coredata::FetchedResultsController list(*context, request, "rank");
    coredata::Error error;
    ASSERT_TRUE(list.performFetch(&error));
    struct Reported {
        coredata::ConstObjectPtr object;
        Change type;
        std::optional<coredata::FetchedResultsController::IndexPath> oldPath, newPath;
    };
    std::vector<Reported> reported;
    list.setCallbacks(
        {{},
         [&](const coredata::ConstObjectPtr& object, Change type, auto oldPath, auto newPath) {
             reported.push_back({object, type, oldPath, newPath});
         },
         {},
         [&](const QString& name, int index, Change type) {
             sectionChanges.push_back({name, index, type});
         }});
    // A fixed seed makes every run repeat the same 150 rounds of one to three random inserts,
    // deletions, rank changes and renames.
    std::mt19937 random(20261212);
    auto pick = [&](int bound) { return static_cast<int>(random() % unsigned(bound)); };
    std::vector<ManagedObjectPtr> notes;
    int named = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        for (int op = pick(3) + 1; op > 0; --op) {
            // Until there are five notes, every operation is an insert.
            const int kind = notes.size() < 5 ? 0 : pick(4);
            if (kind == 0) {
                notes.push_back(addNote(QString("n%1").arg(named++, 3, 10, QChar('0')), pick(10)));
                continue;
            }
            const size_t which = size_t(pick(int(notes.size())));
            if (kind == 1) {
                context->deleteObject(notes[which]);
                notes.erase(notes.begin() + std::ptrdiff_t(which));
            } else if (kind == 2) {
                notes[which]->setValue("rank", qint64(pick(10)));
            } else {
                // A rename takes a number already used, so titles repeat and ties on both sort
                // keys occur.
                notes[which]->setValue("title", QString("n%1").arg(pick(named), 3, 10, QChar('0')));
            }
        }
        // The sections and rows as they stood before the save, to be turned into the new list by
        // the reported changes alone.
        std::vector<std::pair<QString, coredata::ConstObjectList>> shown;
        for (const auto& section : list.sections()) {
            shown.emplace_back(section.name, section.objects);
        }
        reported.clear();
        sectionChanges.clear();
        ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);

        // Apply the report the way a table view does: removals at old paths, then insertions
        // at new paths in ascending order.
        std::vector<std::pair<int, int>> removals;
        std::vector<std::pair<std::pair<int, int>, coredata::ConstObjectPtr>> insertions;
        for (const Reported& change : reported) {
            if (change.type == Change::Delete || change.type == Change::Move) {
                removals.emplace_back(change.oldPath->section, change.oldPath->row);
            }
            if (change.type == Change::Insert || change.type == Change::Move) {
                insertions.push_back(
                    {{change.newPath->section, change.newPath->row}, change.object});
            }
        }
        // Row removals from the last path to the first, so each removal leaves the earlier paths
        // still valid.
        std::sort(removals.rbegin(), removals.rend());
        for (const auto& [section, row] : removals) {
            auto& rows = shown[size_t(section)].second;
            rows.erase(rows.begin() + row);
        }
        std::vector<SectionChange> sectionOrder = sectionChanges;
        // Section deletions come before insertions. Deletions go from the highest index down and
        // insertions from the lowest up, so each index means the same thing as in the report.
        std::sort(sectionOrder.begin(), sectionOrder.end(), [](const auto& a, const auto& b) {
            return a.type != b.type
                       ? a.type == Change::Delete
                       : (a.type == Change::Delete ? a.index > b.index : a.index < b.index);
        });
        for (const SectionChange& change : sectionOrder) {
            if (change.type == Change::Delete) {
                // A section may be deleted only after the row removals emptied it.
                ASSERT_TRUE(shown[size_t(change.index)].second.empty());
                shown.erase(shown.begin() + change.index);
            } else {
                shown.insert(shown.begin() + change.index, {change.name, {}});
            }
        }
        // Insertions in ascending path order, so each row lands at its final place. Updates move
        // nothing and are not applied.
        std::sort(insertions.begin(), insertions.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [path, object] : insertions) {
            auto& rows = shown[size_t(path.first)].second;
            ASSERT_LE(size_t(path.second), rows.size());
            rows.insert(rows.begin() + path.second, object);
        }
        ASSERT_EQ(shown.size(), list.sections().size());
        for (size_t section = 0; section < shown.size(); ++section) {
            EXPECT_EQ(shown[section].first, list.sections()[section].name);
            EXPECT_EQ(shown[section].second, list.sections()[section].objects);
        }
        listed(list, request);
    }
}

TEST_F(LiveListTest, ChangesMergedFromAnotherContextReachTheList) {
    addNote("stays", 1);
    addNote("goes", 2);
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    const FetchRequest request{"Note", {}, {{"rank", true}}};
    coredata::FetchedResultsController list(*context, request);
    ASSERT_TRUE(list.performFetch(&error));
    watch(list);

    ManagedObjectContext other(coordinator);
    foundation::Notification saved;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(ManagedObjectContext::DidSaveNotification, &other,
                                          [&](const auto& notice) { saved = notice; });
    other.deleteObject(noteIn(other, "goes"));
    noteIn(other, "stays")->setValue("rank", qint64(3));
    auto arrived = other.insertNewObject("Note");
    arrived->setValue("title", "arrived");
    arrived->setValue("rank", qint64(2));
    ASSERT_TRUE(other.save(&error));
    center.removeObserver(token);

    // The other context's saved notice is merged into the main context, which drives the list's
    // callbacks as a local save would.
    context->mergeChangesFromContextDidSaveNotification(saved);
    // "stays" only shifts because a row came before it: no untouched row passed it.
    EXPECT_EQ(changes, (std::vector<ReportedChange>{{"stays", Change::Update},
                                                    {"goes", Change::Delete},
                                                    {"arrived", Change::Insert}}));
    EXPECT_EQ(listed(list, request), (std::vector<QString>{"arrived", "stays"}));
}

TEST_F(LiveListTest, AWindowOfTheResultsIsFetchedAgain) {
    for (int i = 1; i <= 4; ++i) {
        addNote(QString("n%1").arg(i), i);
    }
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    // The list holds only the first two notes by rank, n1 and n2.
    const FetchRequest request{"Note", {}, {{"rank", true}}, 0, 2};
    coredata::FetchedResultsController list(*context, request);
    ASSERT_TRUE(list.performFetch(&error));
    watch(list);
    context->deleteObject(noteIn(*context, "n1"));
    ASSERT_TRUE(context->save(&error));
    // Deleting n1 pulls n3 into the window, so it is reported as an Insert, although it existed
    // all along.
    EXPECT_EQ(changes,
              (std::vector<ReportedChange>{{"n1", Change::Delete}, {"n3", Change::Insert}}));
    std::vector<QString> shown;
    for (const auto& object : list.fetchedObjects()) {
        shown.push_back(object->value("title").toString());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"n2", "n3"}));
}

TEST_F(CoreDataTest, EachThreadWorksThroughItsOwnConnection) {
    constexpr int kRounds = 25;
    // The main thread and two workers wait at the latch, so their inserts, fetches and saves
    // overlap.
    std::latch start(3);
    auto work = [&](ManagedObjectContext& mine, const QString& prefix) {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            auto note = mine.insertNewObject("Note");
            note->setValue("title", QString("%1%2").arg(prefix).arg(i));
            coredata::Error error;
            auto rows = mine.executeFetchRequest(
                FetchRequest{"Note", Predicate::format("title BEGINSWITH %@", {prefix}), {}},
                &error);
            ASSERT_TRUE(rows) << qPrintable(error.message);
            // Each thread's fetch counts its own saved rows plus the one just inserted, and none
            // of the other threads' rows, which carry other prefixes.
            EXPECT_EQ(rows->size(), size_t(i + 1)) << "its own rows, saved and unsaved";
            ASSERT_TRUE(mine.save(&error)) << qPrintable(error.message);
        }
    };
    std::vector<std::thread> workers;
    for (const QString prefix : {"first-", "second-"}) {
        workers.emplace_back([&, prefix] {
            ManagedObjectContext background(coordinator);
            work(background, prefix);
        });
    }
    work(*context, "main-");
    for (std::thread& worker : workers) {
        worker.join();
    }
    // 3 threads times 25 rounds: every save of every thread reached the store.
    EXPECT_EQ(titles({}).size(), size_t(3 * kRounds));
}

TEST_F(CoreDataTest, UnsavedChangesSeenByAFetchDoNotBlockOtherConnections) {
    addNote("main, unsaved", 1);
    constexpr int kSaves = 20;
    std::atomic<int> saves{0};
    std::latch start(2);
    std::thread worker([&] {
        ManagedObjectContext background(coordinator);
        start.arrive_and_wait();
        for (int i = 0; i < kSaves; ++i) {
            background.insertNewObject("Note")->setValue("title", QString("background %1").arg(i));
            coredata::Error error;
            EXPECT_TRUE(background.save(&error)) << qPrintable(error.message);
            ++saves;
        }
    });
    start.arrive_and_wait();
    // The main context keeps fetching with its change unsaved all the while the worker saves.
    int fetches = 0;
    // The main context fetches with its insert unsaved until all 20 worker saves are done, and at
    // least once even if the worker finished first. A fetch that blocked the worker would keep
    // this loop running.
    while (saves < kSaves || fetches == 0) {
        ASSERT_EQ(titles(Predicate::format("title == %@", {"main, unsaved"})).size(), 1u);
        ++fetches;
    }
    worker.join();
    coredata::Error error;
    ASSERT_TRUE(context->save(&error)) << qPrintable(error.message);
    // The 20 background notes plus the main context's one.
    EXPECT_EQ(titles({}).size(), size_t(kSaves + 1));
}

TEST(CoreDataStoreTest, SchemaStepsRunOnceInOrderAndANewerStoreIsRefused) {
    const QString path = notePath("steps");
    {
        // The store is made with makeNoteModel(false) and closed at the end of the block.
        coredata::PersistentStoreCoordinator first(makeNoteModel(false));
        coredata::Error error;
        ASSERT_TRUE(first.addSQLiteStore(path, &error)) << qPrintable(error.message);
    }
    coredata::PersistentStoreCoordinator upgraded(makeNoteModel(true));
    coredata::Error error;
    ASSERT_TRUE(upgraded.addSQLiteStore(path, &error)) << qPrintable(error.message);
    // A second open with makeNoteModel(true) finds the store already at that model and must
    // succeed.
    ASSERT_TRUE(
        coredata::PersistentStoreCoordinator(makeNoteModel(true)).addSQLiteStore(path, &error));

    coredata::PersistentStoreCoordinator older(makeNoteModel(false));
    // Opening the store again with makeNoteModel(false) is refused as StoreNewerThanModel.
    EXPECT_FALSE(older.addSQLiteStore(path, &error));
    EXPECT_EQ(error.code, coredata::Error::StoreNewerThanModel);
}

// The first connection is the one that checked the file; it and every later one are set up
// alike.
TEST(CoreDataStoreTest, EveryConnectionEnforcesForeignKeysAndSyncsAtCheckpoints) {
    coredata::PersistentStoreCoordinator coordinator(makeNoteModel());
    coredata::Error error;
    ASSERT_TRUE(coordinator.addSQLiteStore(notePath("connections"), &error))
        << qPrintable(error.message);
    std::vector<std::unique_ptr<SQLite::Database>> connections;
    for (int i = 0; i < 3; ++i) {
        // openConnection hands out further connections on the store, each set up like the first.
        connections.push_back(coordinator.openConnection(&error));
        ASSERT_NE(connections.back(), nullptr) << qPrintable(error.message);
    }
    for (const auto& connection : connections) {
        EXPECT_EQ(connection->execAndGet("PRAGMA foreign_keys").getInt(), 1);
        EXPECT_EQ(connection->execAndGet("PRAGMA synchronous").getInt(), 1);  // NORMAL
        EXPECT_EQ(connection->execAndGet("PRAGMA journal_mode").getString(), "wal");
        EXPECT_EQ(connection->execAndGet("SELECT count(*) FROM Note").getInt(), 0);
    }
    // A row inserted on one connection and committed is seen by all three, since they share the
    // file.
    connections[0]->exec("INSERT INTO Note (title) VALUES ('seen by all')");
    for (const auto& connection : connections)
        EXPECT_EQ(connection->execAndGet("SELECT count(*) FROM Note").getInt(), 1);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // An empty array for a file that cannot be read, so a missing log compares equal to a missing
    // log.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store of notes written in transactions of `counts` notes each, all still in its
// write-ahead log (its file holds the schema only), as a program killed after them leaves it.
void writeStoreLeftWithLog(const QString& path, std::initializer_list<int> counts) {
    {
        // The coordinator creates the schema, and closing it at the end of the block leaves a file
        // that holds the schema.
        coredata::PersistentStoreCoordinator coordinator(makeNoteModel());
        coredata::Error error;
        ASSERT_TRUE(coordinator.addSQLiteStore(path, &error)) << qPrintable(error.message);
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // The connection does not checkpoint on close, and with automatic checkpoints off every commit
    // below stays in the log, leaving the store file unchanged.
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.exec("PRAGMA wal_autocheckpoint = 0");
    int written = 0;
    for (const int count : counts) {
        SQLite::Transaction transaction(db);
        // Notes are named "note N" with rank N, where N counts across all transactions.
        for (int i = 0; i < count; ++i, ++written) {
            db.exec("INSERT INTO Note (title, rank) VALUES ('note " + std::to_string(written) +
                    "', " + std::to_string(written) + ")");
        }
        transaction.commit();
    }
}

// A WAL file begins with a 32-byte header, and each frame is a 24-byte frame header followed by
// one page, taken here as 4096 bytes.
constexpr int kLogHeaderBytes = 32;
constexpr int kFrameBytes = 24 + 4096;

// A read-only connection still reads committed frames from the log, so the count includes commits
// not yet checkpointed.
int noteCount(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM Note").getInt();
}

// A store that is refused is left byte for byte as it was found, its log too: closing the
// connection that checked it neither checkpoints the log into it nor removes the log.
TEST(CoreDataStoreTest, ARefusedStoreIsLeftWithItsLogAsItWasFound) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
        int code;
    };
    const Case cases[] = {
        {"newer-version",
         [](const QString& path) {
             SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
             // No checkpoint on close keeps the log as writeStoreLeftWithLog left it.
             sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
             // Marks the store with a schema version above the model's, which must be refused as
             // StoreNewerThanModel.
             db.exec("PRAGMA user_version = 99");
         },
         coredata::Error::StoreNewerThanModel},
        {"not-a-database",
         [](const QString& path) {
             // Without its log the file alone is the damaged text, while the next case keeps the
             // log beside it.
             QFile::remove(path + "-wal");
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray("no database\n").repeated(1000));
         },
         coredata::Error::StoreDamaged},
        {"not-a-database-beside-its-log",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray("no database\n").repeated(1000));
         },
         coredata::Error::StoreDamaged},
        {"cut-without-log",
         [](const QString& path) {
             {
                 // The notes checkpointed into the file, then half of it gone.
                 SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
                 // TRUNCATE moves all notes into the file and empties the log. Closing this
                 // connection then removes the log, which the next line checks.
                 db.execAndGet("PRAGMA wal_checkpoint(TRUNCATE)");
             }
             ASSERT_FALSE(QFile::exists(path + "-wal"));
             QFile::resize(path, QFileInfo(path).size() / 2);
         },
         coredata::Error::StoreDamaged},
        // SQLite reads page 1 from the log and would take the store for sound.
        {"cut-with-log",
         [](const QString& path) {
             {
                 // The notes checkpointed into the file, a later commit in the log.
                 SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
                 // A passive checkpoint moves the notes into the file, and the insert after it
                 // stays in the log because closing does not checkpoint.
                 sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                 db.execAndGet("PRAGMA wal_checkpoint(PASSIVE)");
                 db.exec("INSERT INTO Note (title) VALUES ('after the checkpoint')");
             }
             // Half the file is gone, while the log still holds a later page 1.
             QFile::resize(path, QFileInfo(path).size() / 2);
         },
         coredata::Error::StoreDamaged},
        // SQLite would take it for a new, empty store.
        {"empty",
         [](const QString& path) {
             QFile::remove(path + "-wal");
             // A zero-length file with no log.
             QFile::resize(path, 0);
         },
         coredata::Error::StoreDamaged},
        // Opening it must not first turn it to the write-ahead log (a write to its header).
        {"missing-column-in-rollback-journal-mode",
         [](const QString& path) {
             SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
             // The store leaves WAL mode and a column the model expects is removed, so the open
             // must fail on the model without first changing the journal mode.
             db.exec("PRAGMA journal_mode = DELETE");
             db.exec("ALTER TABLE Note DROP COLUMN score");
         },
         coredata::Error::ModelMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = notePath(c.name);
        // Each case starts from a store with 2000 notes still in the log.
        writeStoreLeftWithLog(path, {2000});
        ASSERT_NO_FATAL_FAILURE(c.damage(path));
        // The bytes of the file and of its log, taken after the damage and before the open, so any
        // write made by the refused open shows as a difference.
        const QByteArray store = fileBytes(path);
        const QByteArray log = fileBytes(path + "-wal");

        coredata::PersistentStoreCoordinator coordinator(makeNoteModel());
        coredata::Error error;
        EXPECT_FALSE(coordinator.addSQLiteStore(path, &error));
        EXPECT_EQ(error.code, c.code) << qPrintable(error.message);
        // After a refusal the coordinator has no store to hand out.
        EXPECT_FALSE(coordinator.hasStore());
        EXPECT_EQ(fileBytes(path), store);
        EXPECT_EQ(fileBytes(path + "-wal"), log);
    }
}

// What a crash leaves is no damage: commits still in the log (the file shorter than the store,
// its missing pages all in the log), and an unfinished last frame or transaction.
TEST(CoreDataStoreTest, AStoreLeftByACrashOpensWithEveryCommittedRow) {
    struct Case {
        const char* name;
        std::function<void(const QString& log)> after;
    };
    const Case cases[] = {
        {"commits-in-the-log", [](const QString&) {}},
        {"frame-cut-short",
         [](const QString& log) {
             QFile file(log);
             ASSERT_TRUE(file.open(QIODevice::Append));
             // Appends the first half of the log's first frame: a frame cut short, as a crash
             // during the write leaves it.
             file.write(fileBytes(log).mid(kLogHeaderBytes, kFrameBytes / 2));
         }},
        {"transaction-unfinished",
         [](const QString& log) {
             // A frame of this log's generation that does not add up and commits nothing.
             QByteArray frame = fileBytes(log).mid(kLogHeaderBytes, kFrameBytes);
             // Bytes 4 to 7 of a WAL frame header hold the commit size, and zero marks a frame
             // that commits nothing.
             frame.replace(4, 4, QByteArray(4, '\0'));
             // A bit change in the page data, so the frame's checksum no longer matches.
             frame[100] = char(frame[100] ^ 0x5a);
             QFile file(log);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(frame);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = notePath(c.name);
        writeStoreLeftWithLog(path, {1000, 1000});
        // The file holds fewer than ten pages, so the 2000 notes are readable only from the log.
        ASSERT_LT(QFileInfo(path).size(), 10 * 4096) << "the notes are in the log only";
        ASSERT_NO_FATAL_FAILURE(c.after(path + "-wal"));
        int keptAside = 0;
        const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            foundation::UnreadableFile::KeptAsideNotification, nullptr,
            [&](const foundation::Notification&) { ++keptAside; });
        {
            coredata::PersistentStoreCoordinator coordinator(makeNoteModel());
            coredata::Error error;
            EXPECT_TRUE(coordinator.addSQLiteStore(path, &error)) << qPrintable(error.message);
        }
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
        // Nothing was copied aside: a log that a crash left is no damage.
        EXPECT_EQ(keptAside, 0);
        // Both 1000-note transactions must be readable after the open.
        EXPECT_EQ(noteCount(path), 2000);
    }
}

// A log whose committed changes SQLite would skip without a word: a copy of it is kept aside and
// told, then the store opens with the commits before the damage.
TEST(CoreDataStoreTest, ALogThatLostCommittedChangesIsCopiedAsideAndTold) {
    const QString path = notePath("damaged-log");
    writeStoreLeftWithLog(path, {1000, 1000});
    {
        // A byte of a page written by the second transaction, whose commit comes after it.
        QFile log(path + "-wal");
        ASSERT_TRUE(log.open(QIODevice::ReadWrite));
        // Whole frames after the header. With two transactions of 1000 notes, the third-last frame
        // holds a page of the second transaction ahead of its commit frame.
        const qint64 frames = (log.size() - kLogHeaderBytes) / kFrameBytes;
        // 24 bytes past the frame header plus 2000 bytes into the page, a byte of that page's
        // data.
        ASSERT_TRUE(log.seek(kLogHeaderBytes + (frames - 3) * kFrameBytes + 24 + 2000));
        log.write("X");
    }
    const QByteArray damaged = fileBytes(path + "-wal");
    QVariantMap told;
    const auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        foundation::UnreadableFile::KeptAsideNotification, nullptr,
        [&](const foundation::Notification& notice) { told = notice.userInfo; });
    {
        coredata::PersistentStoreCoordinator coordinator(makeNoteModel());
        coredata::Error error;
        EXPECT_TRUE(coordinator.addSQLiteStore(path, &error)) << qPrintable(error.message);
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(told.value(foundation::UnreadableFile::PathKey).toString(), path + "-wal");
    EXPECT_TRUE(told.value(foundation::UnreadableFile::CopiedKey).toBool());
    const QString copy = told.value(foundation::UnreadableFile::KeptAsKey).toString();
    // The copy sits beside the log, named after it with the "-wal.unreadable-" prefix.
    EXPECT_TRUE(copy.startsWith(path + "-wal.unreadable-")) << qPrintable(copy);
    EXPECT_EQ(fileBytes(copy), damaged);
    // The open keeps only the first transaction: the second's commit came after the damaged frame.
    EXPECT_EQ(noteCount(path), 1000);
}

TEST(CoreDataStoreTest, AFileThatIsNotADatabaseIsReportedAndLeftAlone) {
    const QString path = notePath("corrupt");
    // 200 repeats of a line of text, enough to be larger than a database header.
    const QByteArray garbage = QByteArray("this is not a database, just text\n").repeated(200);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    coredata::PersistentStoreCoordinator coordinator(makeNoteModel());
    coredata::Error error;
    EXPECT_FALSE(coordinator.addSQLiteStore(path, &error));
    // A refused open comes with a message as well as a false result.
    EXPECT_FALSE(error.message.isEmpty());
    EXPECT_FALSE(coordinator.hasStore());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    // Checking the file created no log beside it.
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    ManagedObjectContext context(
        std::make_shared<coredata::PersistentStoreCoordinator>(makeNoteModel()));
    EXPECT_FALSE(context.isUsable(&error));
}

}  // namespace
