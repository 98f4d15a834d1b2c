/*
 * Exercises AddressBookWriter against the shared DBManager store, with each test in its own folder
 * named after it. Rows are written through the manager's object context or its insert helper.
 * matchRows then gets read-only lists of the AddressBook and ContactsTable rows and returns the
 * numbers it asks about. recordRegistration and markFriendship then settle those numbers one at a
 * time. storedStatuses resets the manager before reading, so each check sees what the file holds
 * rather than objects still in memory.
 */
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/AddressBookWriter.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "platform/foundation/DocumentsFolder.h"
#include "tests/Classes/Store/FetchedRows.h"

#include <gtest/gtest.h>

using coredata::Predicate;

namespace {

class AddressBookWriterTest : public testing::Test {
  protected:
    // The store folder is named after the running test, so each test writes its own file; the
    // reset that follows makes the next use open the store in that folder.
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("match-") + test->name()));
        db().resetDBManager();
    }
    // Resetting before clearing the folder closes this test's store while its folder is still the
    // one set.
    void TearDown() override {
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // Saves at once, so the entry is already in the store when matchRows reads the rows.
    void addEntry(const QString& number, int status, const QString& name = "Name") {
        auto entry = db().objectContext()->insertNewObject(AddressBook::EntityName);
        entry->setValue("PhoneNumber", number);
        entry->setValue("Name", name);
        entry->setValue("RegisterStatus", status);
        db().objectContext()->save(nullptr);
    }
    void addFriend(const QString& number) {
        db().insertNewRecodeToTable(ContactsTable::EntityName, {{"UserJid", number + "@h"},
                                                                {"PhoneNumber", number},
                                                                {"IsFriends", true},
                                                                {"InBlackList", false}});
    }
    // Each number's status as the store file holds it.
    std::map<QString, qint64> storedStatuses() {
        // Resetting first makes the fetch read the saved file, so a change the writer made only in
        // memory would not count.
        db().resetDBManager();
        std::map<QString, qint64> statuses;
        for (const auto& entry : fetchedRows<AddressBook>())
            statuses[entry->PhoneNumber()] = entry->RegisterStatus();
        return statuses;
    }
    static coredata::ObjectList all(const char* entity) {
        std::optional<coredata::ObjectList> rows;
        std::optional<coredata::Error> error;
        db().findObjectsInEntityWithPredicate(entity, {}, rows, error);
        return rows.value_or(coredata::ObjectList{});
    }

    // Built from the shared manager when the fixture is constructed, which happens before SetUp
    // sets the folder.
    AddressBookWriter writer{db()};
};

TEST_F(AddressBookWriterTest, FriendsAreMarkedAtOnceFormerFriendsBecomeRegisteredOthersAreAsked) {
    addEntry("13900000001", 0, "Friend In Book");
    addEntry("13900000002", 2);  // the friendship ended
    addEntry("13900000003", 0);
    addEntry("13900000004", 1);
    addEntry("13900000005", 3);
    addEntry("13900000006", 0);
    addFriend("13900000001");

    const QStringList asked =
        writer.matchRows(readOnly(all("AddressBook")), readOnly(all("ContactsTable")));
    // The entries at 0 with no friend row are the ones asked, in the order they were added; the
    // entries stored as 1 or 3 are neither asked nor changed.
    EXPECT_EQ(asked, (QStringList{"13900000003", "13900000006"}));
    // Traced: 0 with a friend row becomes 2, 2 without one becomes 3, and being asked leaves a row
    // at 0.
    EXPECT_EQ(storedStatuses(), (std::map<QString, qint64>{{"13900000001", 2},
                                                           {"13900000002", 3},
                                                           {"13900000003", 0},
                                                           {"13900000004", 1},
                                                           {"13900000005", 3},
                                                           {"13900000006", 0}}));
    const auto friendRow = fetchedRows<ContactsTable>().front();
    // Matching also writes to the friend row: it takes the book entry's name as PhoneName and sets
    // FullDisplayPhone.
    EXPECT_EQ(friendRow->PhoneName(), "Friend In Book");
    EXPECT_TRUE(friendRow->FullDisplayPhone());
    EXPECT_TRUE(
        writer.matchRows(readOnly(all("AddressBook")), readOnly(all("ContactsTable"))).isEmpty())
        << "a number is asked once";
}

// Answers are taken only for numbers this pass asked and has not heard about yet; a friend's
// mark is not undone by an answer that crossed the friendship.
TEST_F(AddressBookWriterTest, OnlyAnswersToAskedNumbersCountAndEachOnce) {
    for (const char* number : {"13900000011", "13900000012", "13900000013", "13900000014"})
        addEntry(number, 0);
    coredata::ConstObjectList batch;
    for (const auto& entry :
         fetchedRows<AddressBook>(Predicate::format("PhoneNumber!=%@", {"13900000014"})))
        batch.push_back(entry);
    // 13900000014 is left out of the batch, so only the other three are asked and it can stand for
    // a number never asked.
    const QStringList asked = writer.matchRows(batch, {});
    ASSERT_EQ(asked.size(), 3);

    EXPECT_TRUE(writer.recordRegistration("13900000011", true));
    EXPECT_TRUE(writer.recordRegistration("13900000012", false));
    EXPECT_FALSE(writer.recordRegistration("13900000011", false)) << "answered already";
    EXPECT_FALSE(writer.recordRegistration("13900000014", true)) << "never asked";
    EXPECT_FALSE(writer.recordRegistration("Timeout", false));
    EXPECT_FALSE(writer.recordRegistration("13999999999", true)) << "no such row";
    // Marking a friendship settles 13900000013 even though no answer came for it; for a number
    // with no row it returns false.
    EXPECT_TRUE(writer.markFriendship("13900000013"));
    EXPECT_FALSE(writer.recordRegistration("13900000013", false)) << "settled by the friendship";
    EXPECT_FALSE(writer.markFriendship("13999999999"));
    EXPECT_TRUE(writer.numbersAsked().isEmpty());
    // Traced: answer true gives 3, answer false gives 1, the friendship gives 2, and the number
    // never asked stays at 0.
    EXPECT_EQ(storedStatuses(),
              (std::map<QString, qint64>{
                  {"13900000011", 3}, {"13900000012", 1}, {"13900000013", 2}, {"13900000014", 0}}));
}

}  // namespace
