// Merging a page of found users into the list on screen, over a real store on an operation
// queue's thread: marks from contact and address-book rows, freshness, and every person once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "Classes/People/CompareDataOperation.h"
#include "Classes/People/CompareDataOperationDelegate.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/OperationQueue.h"

#include <thread>

namespace {

// A fixed "now" handed to each operation through setNow; the marking test dates its rows from it,
// expecting a row one day old to be fresh and one eight days old to be stale.
const QDateTime kNow(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());

// Only the phone and the nickname are set; every other field keeps UserObjectInfo's defaults.
UserObjectInfo user(const QString& phone, const QString& nickname = {}) {
    UserObjectInfo found;
    found.phoneNumber = phone;
    found.nickname = nickname;
    return found;
}

// Keeps list order, so comparing against a QStringList checks both who is in the list and where.
QStringList phones(const QList<UserObjectInfo>& users) {
    QStringList list;
    for (const UserObjectInfo& one : users)
        list << one.phoneNumber;
    return list;
}

// Keeps the list that compareFinish delivers and the thread it ran on, so merge() can show that
// the delegate is called off the test's thread.
struct Recorder : CompareDataOperationDelegate {
    void compareFinish(const QList<UserObjectInfo>& merged) override {
        result = merged;
        thread = std::this_thread::get_id();
    }
    QList<UserObjectInfo> result;
    std::thread::id thread;
};

class CompareDataOperationTest : public testing::Test {
  protected:
    void SetUp() override {
        // The counter and the test's name give each test its own store folder, so one test's rows
        // never reach another's store.
        static int stores = 0;
        DBManager::sharedDBManager().setStoreFolder(foundation::DocumentsFolder::pathFor(
            QString("compare-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        // The reset comes after the folder is set, so the context checked next belongs to this
        // test's store; the test stops if there is none.
        db().resetDBManager();
        ASSERT_NE(db().objectContext(), nullptr);
    }
    void TearDown() override {
        db().resetDBManager();
        // Emptying the folder after the reset leaves the shared manager unpointed for the next
        // test.
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // Inserts one row of the entity, sets each map key as an attribute, and saves at once so the
    // operation's background reads can see it; a failed save fails the test.
    void addRow(const QString& entity, const QVariantMap& values) {
        coredata::ManagedObjectContext* context = db().objectContext();
        const coredata::ManagedObjectPtr row = context->insertNewObject(entity);
        for (auto it = values.begin(); it != values.end(); ++it)
            row->setValue(it.key(), it.value());
        coredata::Error error;
        ASSERT_TRUE(context->save(&error));
    }

    // Runs the merge on a queue's thread, as the lists do.
    QList<UserObjectInfo> merge(const QList<UserObjectInfo>& shown,
                                const QList<UserObjectInfo>& page) {
        Recorder recorder;
        // The queued lambda holds the shared_ptr, which keeps the operation alive on the queue's
        // thread; the stack-held recorder outlives it because the wait below blocks until the work
        // is done.
        auto operation = std::make_shared<CompareDataOperation>(shown, page, &recorder);
        operation->setStoreReads(BackgroundReads(db().persistentStoreCoordinator()));
        operation->setNow(kNow);
        foundation::OperationQueue queue;
        queue.addOperation([operation] { operation->main(); });
        queue.waitUntilAllOperationsAreFinished();
        // If compareFinish never ran, thread stays a default id and this check passes; the empty
        // result then fails the caller's checks.
        EXPECT_NE(recorder.thread, std::this_thread::get_id());
        return recorder.result;
    }
};

TEST_F(CompareDataOperationTest, EveryPersonOnceWithTheOldRecordKeptInPlace) {
    // Shown is 1, 2 and the page is 3, 1, 4, 3, so the merge gives 1, 2, 3, 4. Shown records stay
    // first and unchanged ("old one", already fetched). New people follow in page order, and the
    // later "3" ("twice") is dropped for the first one.
    QList<UserObjectInfo> shown{user("1", "old one"), user("2")};
    shown[0].alreadyGetInfo = true;
    const QList<UserObjectInfo> merged =
        merge(shown, {user("3"), user("1", "new one"), user("4"), user("3", "twice")});
    EXPECT_EQ(phones(merged), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(merged[0].nickname, "old one");
    EXPECT_TRUE(merged[0].alreadyGetInfo);
    EXPECT_EQ(merged[2].nickname, "");
}

// With shown empty, every record comes from the page, so the store rows alone decide what is
// marked.
TEST_F(CompareDataOperationTest, PageRecordsAreMarkedFromTheStore) {
    // Contact rows: fresh friend with a name from the phone book; stale one (8 days); one
    // without a stored time; an address-book entry of a registered user who is no friend.
    addRow(StoreEntity::Contacts, {{"PhoneNumber", "11"},
                                   {"PhoneName", "Book name"},
                                   {"NickName", "Nick"},
                                   {"IsFriends", true},
                                   {"FullDisplayPhone", true},
                                   {"Icon_URL", "/a/11.png"},
                                   {"CreateTime", kNow.addDays(-1)}});
    addRow(StoreEntity::Contacts, {{"PhoneNumber", "12"},
                                   {"NickName", "Stale"},
                                   {"Icon_URL", "/a/12.png"},
                                   {"CreateTime", kNow.addDays(-8)}});
    addRow(StoreEntity::Contacts, {{"PhoneNumber", "13"}, {"NickName", "No time"}});
    addRow(StoreEntity::AddressBookNumbers, {{"PhoneNumber", "14"},
                                             {"Name", "Registered"},
                                             {"IconPath", "/a/14.png"},
                                             {"RegisterStatus", 3}});
    addRow(StoreEntity::AddressBookNumbers,
           {{"PhoneNumber", "15"}, {"Name", "Unregistered"}, {"RegisterStatus", 1}});
    QList<UserObjectInfo> page;
    for (const char* phone : {"11", "12", "13", "14", "15"})
        page << user(phone, "from the page");
    page[0].alreadyGetInfo = true;  // what the page says of freshness counts for nothing
    // The page's "from the page" nickname survives only for 15, whose address-book row has
    // RegisterStatus 1. For 11, PhoneName wins over NickName. The stale and untimed rows give
    // their names but no freshness or marks. RegisterStatus 3 makes 14 fresh and fully displayed
    // but not a friend.
    const QList<UserObjectInfo> merged = merge({}, page);
    ASSERT_EQ(merged.size(), 5);
    struct Expected {
        const char* nickname;
        bool fresh, friendMark, fullDisplay;
        const char* icon;
    } expected[] = {
        {"Book name", true, true, true, "/a/11.png"},
        {"Stale", false, false, false, "/a/12.png"},
        {"No time", false, false, false, ""},
        {"Registered", true, false, true, "/a/14.png"},
        {"from the page", false, false, false, ""},
    };
    for (int i = 0; i < 5; ++i) {
        // Each failure names the phone it came from.
        SCOPED_TRACE(merged[i].phoneNumber.toStdString());
        EXPECT_EQ(merged[i].nickname, expected[i].nickname);
        EXPECT_EQ(merged[i].alreadyGetInfo, expected[i].fresh);
        EXPECT_EQ(merged[i].userIsFriend, expected[i].friendMark);
        EXPECT_EQ(merged[i].fullDisplay, expected[i].fullDisplay);
        EXPECT_EQ(merged[i].userIconPath, expected[i].icon);
    }
}

// Runs main on this thread with no store reads set. A null delegate hears nothing, yet
// alreadyQueryUsers still holds the merge.
TEST_F(CompareDataOperationTest, AClearedDelegateHearsNothing) {
    Recorder recorder;
    CompareDataOperation operation({}, {user("1")}, &recorder);
    operation.setDelegate(nullptr);
    operation.main();
    EXPECT_TRUE(recorder.result.isEmpty());
    EXPECT_EQ(phones(operation.alreadyQueryUsers()), QStringList({"1"}));
}

// Same phone with a different nickname and sex counts as equal; a different phone with the same
// nickname does not.
TEST(UserObjectInfoTest, ThePhoneNumberAloneMakesTheSamePerson) {
    UserObjectInfo a = user("1", "Ann");
    UserObjectInfo b = user("1", "Bea");
    b.userSex = 2;
    EXPECT_TRUE(a.isEqualToUser(b));
    EXPECT_FALSE(a.isEqualToUser(user("2", "Ann")));
}

}  // namespace
