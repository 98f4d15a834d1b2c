/*
 * Tests DBManager, the shared store of messages, contacts, rooms, requests, calls, photos and the
 * address book, both through its public operations and by opening its SQLite file directly. Each
 * test points the manager at a folder named after it and resets it before and after. Many checks
 * reset again before fetching, so they read what reached the file rather than objects still in
 * memory. Besides inserts and fetches, the tests cover message cleanup, status changes, switching
 * users, the write-ahead journal, seeding from the bundle, damaged and older stores, index use by
 * the app's queries, and merging saves made by other contexts.
 */
#include "platform/coredata/FetchedResultsController.h"
#include "platform/coredata/PredicateCompiler.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include "Classes/Store/AddressBook.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FavoritesContactsTable.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MirevalDataModel.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Store/RecentCallsTable.h"
#include "Classes/Store/StoreQueries.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using coredata::Predicate;

namespace {

class DBManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Work that earlier tests left on the main queue runs now, not inside this test.
        foundation::MainQueue::drain();
        // The folder name carries the test's name, so each test opens its own store file.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("user-") + test->name()));
        db().resetDBManager();
    }
    // Resetting before clearing the folder closes this test's store while its folder is still set.
    void TearDown() override {
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // Marks the test failed, with the store's message, if the fetch reports an error, and returns
    // the rows cast to Entity; dynamic_pointer_cast yields null for a row of another type.
    template <class Entity>
    std::vector<std::shared_ptr<Entity>> fetch(const Predicate& predicate = {}) {
        std::optional<coredata::ObjectList> rows;
        std::optional<coredata::Error> error;
        EXPECT_TRUE(
            db().findObjectsInEntityWithPredicate(Entity::EntityName, predicate, rows, error))
            << (error ? qPrintable(error->message) : "");
        std::vector<std::shared_ptr<Entity>> typed;
        for (const auto& row : rows.value_or(coredata::ObjectList{})) {
            typed.push_back(std::dynamic_pointer_cast<Entity>(row));
        }
        return typed;
    }

    // Every helper message starts at MessageStatus 5, so tests that change statuses can tell these
    // rows from ones they set to 0.
    std::shared_ptr<MessageTabel> message(const QString& jid, int type, const QString& text) {
        return std::static_pointer_cast<MessageTabel>(
            db().insertNewRecodeToTable(MessageTabel::EntityName, {{"UserJid", jid},
                                                                   {"MessageType", type},
                                                                   {"MessageText", text},
                                                                   {"MessageStatus", 5}}));
    }
};

TEST_F(DBManagerTest, InsertCopiesTheListedKeysOfEachEntityAndTheRowsSurviveReopening) {
    // The time has a 250 ms part, so comparing it after reopening shows that milliseconds survive
    // the round trip.
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(1690000000250);
    // The map mixes keys that must survive with keys the checks below expect to be dropped, which
    // shows the insert copies a fixed set of keys per entity rather than everything it is given.
    db().insertNewRecodeToTable("MessageTabel", {{"UserJid", "13800138000@host"},
                                                 {"RoomJid", "r@conference.host"},
                                                 {"FromChatRoom", true},
                                                 {"MessageFrom", true},
                                                 {"MessageType", 2},
                                                 {"MessageStatus", 3},
                                                 {"MessageText", "hi"},
                                                 {"SendTime", sent},
                                                 {"SendFilePath", "/a.ogg"},
                                                 {"FileHashValue", "h1"},
                                                 {"FileName", "a.ogg"},
                                                 {"FileSize", 4096},
                                                 {"isHistoryMsg", true},
                                                 {"UploadProgress", 0.5}});
    // curVersion and sectionIndex are passed here but read back as null, so they are not among the
    // keys this insert copies.
    db().insertNewRecodeToTable("ContactsTable", {{"UserJid", "1@h"},
                                                  {"PhoneNumber", "1"},
                                                  {"NickName", "n"},
                                                  {"FullDisplayPhone", true},
                                                  {"SystemStype", 2},
                                                  {"IsFriends", true},
                                                  {"OnlineStatus", 2},
                                                  {"NewMessageCount", 7},
                                                  {"LastTimeOnline", sent},
                                                  {"Brithday", "2000-01-01"},
                                                  {"curVersion", "9"},
                                                  {"sectionIndex", "Z"}});
    db().insertNewRecodeToTable(
        "ChatRoomTable",
        {{"RoomJid", "room"}, {"MemberTotal", 3}, {"Members", "a,b,c,"}, {"roomType", 4}});
    db().insertNewRecodeToTable(
        "FriendRequestTable",
        {{"RequesterJid", "2@h"}, {"NickName", "k"}, {"RequestMsg", "hello"}, {"Status", 0}});
    db().insertNewRecodeToTable("RecentCallsTable", {{"PhoneNumber", "139"},
                                                     {"startTime", sent},
                                                     {"callDuration", 61.5},
                                                     {"status", 1},
                                                     {"contactName", "not copied"}});
    // This insert helper gives null for PhotoInfoTable; rows of that entity are written through
    // the object context in the next test.
    EXPECT_EQ(db().insertNewRecodeToTable("PhotoInfoTable", {{"userJid", "x"}}), nullptr);

    db().resetDBManager();  // the rows now come from the file
    const auto messages = fetch<MessageTabel>();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = *messages[0];
    EXPECT_EQ(m.UserJid(), "13800138000@host");
    EXPECT_EQ(m.RoomJid(), "r@conference.host");
    EXPECT_TRUE(m.FromChatRoom() && m.MessageFrom());
    EXPECT_EQ(m.MessageType(), 2);
    EXPECT_EQ(m.MessageStatus(), 3);
    EXPECT_EQ(m.SendTime(), sent);
    EXPECT_EQ(m.SendFilePath(), "/a.ogg");
    EXPECT_EQ(m.FileHashValue(), "h1");
    EXPECT_EQ(m.FileName(), "a.ogg");
    EXPECT_EQ(m.FileSize(), 4096);
    EXPECT_FALSE(m.value("isHistoryMsg").isValid()) << "not a key the insert copies";
    EXPECT_FALSE(m.value("UploadProgress").isValid());

    const auto contacts = fetch<ContactsTable>();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0]->Brithday(), "2000-01-01");
    EXPECT_EQ(contacts[0]->SystemStype(), 2);
    EXPECT_EQ(contacts[0]->NewMessageCount(), 7);
    EXPECT_EQ(contacts[0]->LastTimeOnline(), sent);
    EXPECT_TRUE(contacts[0]->FullDisplayPhone() && contacts[0]->IsFriends());
    // Null rather than "9" or "Z": the value was given but never stored.
    EXPECT_TRUE(contacts[0]->curVersion().isNull());
    EXPECT_TRUE(contacts[0]->sectionIndex().isNull());

    const auto rooms = fetch<ChatRoomTable>();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]->MemberTotal(), 3);
    EXPECT_EQ(rooms[0]->Members(), "a,b,c,");
    EXPECT_FALSE(rooms[0]->value("roomType").isValid());

    const auto requests = fetch<FriendRequestTable>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->RequestMsg(), "hello");
    EXPECT_EQ(requests[0]->Status(), 0);
    EXPECT_TRUE(requests[0]->value("Status").isValid()) << "0 is stored, not left empty";

    const auto calls = fetch<RecentCallsTable>();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->phoneNumber(), "139");
    // A fractional duration reads back exactly, so the column keeps non-integer numbers.
    EXPECT_DOUBLE_EQ(calls[0]->callDuration(), 61.5);
    EXPECT_EQ(calls[0]->status(), 1);
    // contactName was passed to the insert but not stored.
    EXPECT_TRUE(calls[0]->contactName().isNull());
}

TEST_F(DBManagerTest, EntitiesInsertedDirectlyRoundTrip) {
    // These entities and keys are written with the context's setters and saved explicitly, because
    // the insert helper either refuses the entity or does not copy those keys.
    auto* context = db().objectContext();
    ASSERT_NE(context, nullptr);
    auto photo =
        std::static_pointer_cast<PhotoInfoTable>(context->insertNewObject("PhotoInfoTable"));
    photo->setUserJid("u@h");
    photo->setPhotoHash("abc");
    photo->setPhotoPathHD("/hd.jpg");
    // An index of 0 is checked after reopening, so zero must be stored as a value and not dropped.
    photo->setPhotoIndex(0);
    photo->setPhotoFileSize(1234);
    auto favourite = std::static_pointer_cast<FavoritesContactsTable>(
        context->insertNewObject("FavoritesContactsTable"));
    favourite->setPhoneNumber("138");
    favourite->setIconURL("icon");
    auto entry = std::static_pointer_cast<AddressBook>(context->insertNewObject("AddressBook"));
    // A name in Chinese characters checks that non-ASCII text comes back unchanged from the file.
    entry->setName(QString::fromUtf8("张三"));
    entry->setHaveIcon(true);
    entry->setRecordID(77);
    entry->setSectionIndex("Z");
    coredata::Error error;
    ASSERT_TRUE(context->save(&error));
    db().resetDBManager();

    const auto photos = fetch<PhotoInfoTable>(Predicate::format("userJid==%@", {"u@h"}));
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0]->photoPathHD(), "/hd.jpg");
    EXPECT_EQ(photos[0]->photoFileSize(), 1234);
    EXPECT_EQ(photos[0]->photoIndex(), 0);
    ASSERT_EQ(fetch<FavoritesContactsTable>().size(), 1u);
    EXPECT_EQ(fetch<FavoritesContactsTable>()[0]->iconURL(), "icon");
    const auto book = fetch<AddressBook>();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0]->Name(), QString::fromUtf8("张三"));
    EXPECT_TRUE(book[0]->HaveIcon());
    EXPECT_EQ(book[0]->RecordID(), 77);
}

// Traced: the first message from 13800138000@host finds no contact row, so the call returns false
// and creates one. Its PhoneNumber is the jid's part before '@'. The second message finds that
// same row, so the call returns true and the count goes from 1 to 2.
TEST_F(DBManagerTest, MessagesFromAnUnknownSenderCreateThenCountOnTheContactRow) {
    auto* context = db().objectContext();
    auto book = std::static_pointer_cast<AddressBook>(context->insertNewObject("AddressBook"));
    book->setPhoneNumber("13800138000");
    // The number is saved in the address book first, so the new contact row can find it there.
    book->setRegisterStatus(2);
    coredata::Error saveError;
    ASSERT_TRUE(context->save(&saveError));

    std::shared_ptr<ContactsTable> contact;
    std::optional<coredata::Error> error;
    EXPECT_FALSE(
        db().updateContactsWithMessage(message("13800138000@host", 0, "first"), contact, error));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->PhoneNumber(), "13800138000");
    EXPECT_EQ(contact->NewMessageCount(), 1);
    EXPECT_TRUE(contact->RecentContacts());
    EXPECT_FALSE(contact->IsFriends());
    EXPECT_TRUE(contact->FullDisplayPhone()) << "the number is in the address book";
    EXPECT_EQ(book->RegisterStatus(), 2) << "asking about the number changes nothing";
    EXPECT_EQ(contact->LastMessage(), "first");

    std::shared_ptr<ContactsTable> again;
    EXPECT_TRUE(db().updateContactsWithMessage(message("13800138000@host", 1, ""), again, error));
    EXPECT_EQ(again, contact);
    EXPECT_EQ(contact->NewMessageCount(), 2);
    // For a message of type 1 with empty text, the preview is the localized "Message_Image"
    // string.
    EXPECT_EQ(contact->LastMessage(),
              foundation::Bundle::mainBundle().localizedString("Message_Image"));
    db().updateContactsWithMessage(message("13800138000@host", 6, ""), again, error);
    EXPECT_FALSE(contact->value("LastMessage").isValid()) << "a vibration clears the preview";
    EXPECT_FALSE(error.has_value());
}

TEST_F(DBManagerTest, FetchesRefuseFilledResultsAndBadPredicates) {
    message("a@h", 0, "x");
    // An optional that already holds a list, even an empty one, makes the fetch refuse; the caller
    // must pass an unset optional.
    std::optional<coredata::ObjectList> rows = coredata::ObjectList{};
    std::optional<coredata::Error> error;
    EXPECT_FALSE(db().findObjectsInEntityWithPredicate("MessageTabel", {}, rows, error));
    EXPECT_TRUE(rows->empty()) << "nothing fetched";

    rows.reset();
    // The unquoted a@h cannot be parsed as a value, so the fetch fails with InvalidPredicate and
    // leaves rows unset.
    EXPECT_FALSE(db().findObjectsInEntityWithPredicate(
        "MessageTabel", Predicate::format("UserJid == a@h"), rows, error));
    EXPECT_FALSE(rows.has_value());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, coredata::Error::InvalidPredicate);
}

TEST_F(DBManagerTest, ThePredicatesOfTheEventWritersAreUnderstood) {
    // The formats vary spacing, parentheses, a SELF. prefix and an unquoted literal (10000) on
    // purpose; each one must compile against its entity.
    const struct {
        const char* entity;
        const char* format;
        QVariantList arguments;
    } cases[] = {
        {"MessageTabel",
         "(SendFilePath==%@)AND(UserJid==%@)AND(MessageStatus==%@)AND(MessageType>%@)",
         {"/f", "a@h", 0, 0}},
        {"MessageTabel", "UserJid == %@ AND MessageStatus < %@", {"a@h", 3}},
        {"MessageTabel", "(FileHashValue==%@)AND(UserJid == %@)", {"h", "a@h"}},
        {"MessageTabel", "SELF.FileHashValue == %@", {"h"}},
        {"MessageTabel", "UserJid == %@ AND FromChatRoom == %@", {"a@h", false}},
        {"ContactsTable", "(IsFriends== %@)AND(UserJid!=10000)", {true}},
        {"ContactsTable", "RecentContacts == %@ AND InBlackList ==%@", {true, false}},
        {"ContactsTable", "SELF.PhoneNumber == %@", {"138"}},
        {"FriendRequestTable", "(RequesterJid==%@) AND (Status <= %@)", {"a@h", 2}},
        {"PhotoInfoTable", "(photoHash==%@)", {"h"}},
        {"ChatRoomTable", "RoomJid == %@", {"r"}},
    };
    // One stored row gives the fetches a table with content; the loop checks only that each fetch
    // succeeds.
    message("a@h", 0, "x");
    for (const auto& c : cases) {
        std::optional<coredata::ObjectList> rows;
        std::optional<coredata::Error> error;
        EXPECT_TRUE(db().findObjectsInEntityWithPredicate(
            c.entity, Predicate::format(c.format, c.arguments), rows, error))
            << c.format << ": " << (error ? qPrintable(error->message) : "");
    }
    // The helper stored status 5, so "< 6" finds exactly that one row.
    EXPECT_EQ(
        fetch<MessageTabel>(Predicate::format("UserJid == %@ AND MessageStatus < %@", {"a@h", 6}))
            .size(),
        1u);
}

TEST_F(DBManagerTest, DeletesMatchValuesLiterallyAndCleaningSparesTheSystemAccount) {
    // The value contains a quote and a comment marker. Deleting by it must match only the row
    // whose UserJid is that exact text, leaving the other message.
    const QString hostile = "x' OR 1=1 --";
    message(hostile, 0, "gone");
    message("keep@h", 0, "stays");
    std::optional<coredata::Error> error;
    EXPECT_TRUE(db().deleteObjectInEntityWithPredicate(
        "MessageTabel", Predicate::format("UserJid == %@", {hostile}), error));
    ASSERT_EQ(fetch<MessageTabel>().size(), 1u);
    // The test expects false from this call together with an empty table afterwards.
    EXPECT_FALSE(db().cleanMessageWithPredicate(Predicate::format("MessageText == %@", {"stays"})));
    EXPECT_TRUE(fetch<MessageTabel>().empty());

    // The same counters go on a contact with UserJid 10000, an ordinary contact and a room, so the
    // checks can show which rows cleanAllMessage resets.
    const QVariantMap counters{
        {"NewMessageCount", 3}, {"LastMessage", "m"}, {"RecentContacts", true}};
    auto system = counters;
    system.insert("UserJid", "10000");
    auto friendRow = counters;
    friendRow.insert("UserJid", "1@h");
    db().insertNewRecodeToTable("ContactsTable", system);
    db().insertNewRecodeToTable("ContactsTable", friendRow);
    db().insertNewRecodeToTable("ChatRoomTable",
                                {{"RoomJid", "r"}, {"NewMessageCount", 2}, {"LastMessage", "l"}});
    message("1@h", 0, "old");
    // An empty optional from cleanAllMessage goes with success here; the reset makes the checks
    // below read the file.
    EXPECT_FALSE(db().cleanAllMessage().has_value());
    db().resetDBManager();
    EXPECT_TRUE(fetch<MessageTabel>().empty());
    // The quoted literal compares UserJid as text, unlike the unquoted literal in the predicate
    // list above.
    const auto systemRow = fetch<ContactsTable>(Predicate::format("UserJid == '10000'"));
    ASSERT_EQ(systemRow.size(), 1u);
    // The row with UserJid 10000 keeps its count, preview and RecentContacts flag, while the other
    // contact and the room are cleared.
    EXPECT_EQ(systemRow[0]->NewMessageCount(), 3);
    EXPECT_EQ(systemRow[0]->LastMessage(), "m");
    EXPECT_TRUE(systemRow[0]->RecentContacts());
    const auto other = fetch<ContactsTable>(Predicate::format("UserJid == '1@h'"));
    EXPECT_EQ(other[0]->NewMessageCount(), 0);
    EXPECT_TRUE(other[0]->LastMessage().isNull());
    EXPECT_FALSE(other[0]->RecentContacts());
    EXPECT_EQ(fetch<ChatRoomTable>()[0]->NewMessageCount(), 0);
}

TEST_F(DBManagerTest, UnsentMessagesBecomeFailedAndANoOpSavesNothing) {
    int saves = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Counts every DidSaveNotification, so the test can see how many saves changeMessageStatus
    // causes.
    const auto token = center.addObserver(coredata::ManagedObjectContext::DidSaveNotification,
                                          nullptr, [&](const auto&) { ++saves; });
    // With no messages in the store, the call succeeds without saving anything.
    EXPECT_TRUE(db().changeMessageStatus());
    EXPECT_EQ(saves, 0);
    auto waiting = message("a@h", 0, "w");
    // One message is set to status 0; the other keeps the helper's 5.
    waiting->setValue("MessageStatus", qint64(0));
    message("a@h", 0, "in");
    // The count restarts so it holds only the saves of the next call.
    saves = 0;
    EXPECT_TRUE(db().changeMessageStatus());
    center.removeObserver(token);
    // Both the status change and the earlier unsaved change to the waiting row go out in a single
    // save.
    EXPECT_EQ(saves, 1);
    // Traced: the row at 0 becomes 4, and the row at 5 is untouched, so exactly one row still
    // matches 5.
    EXPECT_EQ(waiting->MessageStatus(), 4);
    EXPECT_EQ(fetch<MessageTabel>(Predicate::format("MessageStatus == 5")).size(), 1u);
}

TEST_F(DBManagerTest, AfterResetTheNextUserGetsTheirOwnStore) {
    const QString first = DBManager::sharedDBManager().storeFolder();
    message("a@h", 0, "first user's");
    // The reset closes the first store, so the new folder takes effect at the next use.
    db().resetDBManager();
    DBManager::sharedDBManager().setStoreFolder(first + "-other");
    EXPECT_TRUE(fetch<MessageTabel>().empty());
    message("b@h", 0, "second user's");
    // Each folder holds its own mireval.sqlite file.
    EXPECT_TRUE(QFile::exists(first + "/mireval.sqlite"));
    EXPECT_TRUE(QFile::exists(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite"));
    db().resetDBManager();
    DBManager::sharedDBManager().setStoreFolder(first);
    // Going back to the first folder opens its file again, which still holds only the first user's
    // message.
    ASSERT_EQ(fetch<MessageTabel>().size(), 1u);
    EXPECT_EQ(fetch<MessageTabel>()[0]->MessageText(), "first user's");
}

// A commit is written ahead and made durable at checkpoints: it survives the program's crash,
// and a power loss can only take the last commits, not the file.
TEST_F(DBManagerTest, TheStoreWritesAheadAndItsConnectionsSyncOnlyAtCheckpoints) {
    // The insert creates the store file, so the read-only connection below has a file to open.
    message("a@h", 0, "stored");
    SQLite::Database file(
        (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
        SQLite::OPEN_READONLY);
    // The journal mode is read from a separate connection, so WAL must be recorded in the file
    // itself, not just set on the manager's connection.
    EXPECT_EQ(file.execAndGet("PRAGMA journal_mode").getString(), "wal");
    coredata::Error error;
    // A fresh connection from the coordinator must come with the same journal mode and sync level
    // as the manager's own.
    const auto connection = db().persistentStoreCoordinator()->openConnection(&error);
    ASSERT_NE(connection, nullptr) << qPrintable(error.message);
    EXPECT_EQ(connection->execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(connection->execAndGet("PRAGMA synchronous").getInt(), 1);  // NORMAL
}

TEST_F(DBManagerTest, ANewUserStartsFromTheSeedDatabase) {
    // The seed is built as an ordinary store in its own folder, then offered as the bundle's
    // resource.
    const QString resources = foundation::DocumentsFolder::pathFor("seed-resources");
    QDir().mkpath(resources);
    {
        const QString previous = DBManager::sharedDBManager().storeFolder();
        DBManager::sharedDBManager().setStoreFolder(resources);
        message("seed@h", 0, "from the seed");
        // The reset closes the seed store before its file is renamed.
        db().resetDBManager();
        QFile::rename(resources + "/mireval.sqlite", resources + "/mireval.sqlite.tmp");
        DBManager::sharedDBManager().setStoreFolder(previous);
    }
    // A copy made with the write-ahead log checkpointed: the seed is one self-contained file.
    QFile::rename(resources + "/mireval.sqlite.tmp", resources + "/mireval.sqlite");
    // The test's own folder has no store, so the first fetch must start from the file at the
    // resource path. The path is cleared right after, so later tests do not see the seed.
    foundation::Bundle::mainBundle().setResourcePath(resources);
    const auto rows = fetch<MessageTabel>();
    foundation::Bundle::mainBundle().setResourcePath({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageText(), "from the seed");
}

TEST_F(DBManagerTest, ACorruptStoreIsReportedAndLeftUntouched) {
    QDir().mkpath(DBManager::sharedDBManager().storeFolder());
    const QString path = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    // 8192 bytes of one repeated letter are not a SQLite database.
    const QByteArray garbage(8192, 'Z');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    // Opening fails, no context is given, and the failure is kept with a message in openError.
    EXPECT_EQ(db().objectContext(), nullptr);
    EXPECT_FALSE(db().openError().message.isEmpty());
    // Each operation fails in its own way: the insert gives null, the fetch gives false with an
    // error, cleanAllMessage gives an error, and changeMessageStatus still reports true.
    EXPECT_EQ(db().insertNewRecodeToTable("MessageTabel", {{"UserJid", "a"}}), nullptr);
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    EXPECT_FALSE(db().findObjectsInEntityWithPredicate("MessageTabel", {}, rows, error));
    EXPECT_TRUE(error.has_value());
    EXPECT_TRUE(db().changeMessageStatus());
    EXPECT_TRUE(db().cleanAllMessage().has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The damaged file stays byte for byte as it was, and no journal or other file appears beside
    // it.
    EXPECT_EQ(file.readAll(), garbage);
    EXPECT_EQ(QDir(DBManager::sharedDBManager().storeFolder()).entryList(QDir::Files),
              QStringList{"mireval.sqlite"});
}

// A store that cannot be read is not tried again at every use; it is renamed aside with its
// log only when asked, and the next use starts an empty store. One that cannot be reached now is
// never renamed: it is tried again after a reset.
TEST_F(DBManagerTest, AnUnreadableStoreIsKeptAsideOnlyWhenAskedAndAnEmptyOneStarts) {
    QDir().mkpath(DBManager::sharedDBManager().storeFolder());
    const QString path = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    // The text repeated 500 times fills both the store and its -wal file with content that is not
    // a database.
    const QByteArray garbage = QByteArray("no database here\n").repeated(500);
    for (const QString& file : {path, path + "-wal"}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(garbage);
    }
    EXPECT_EQ(db().objectContext(), nullptr);
    // storeUnreadable marks this case, which differs from a store that simply could not be opened,
    // tested further down.
    EXPECT_TRUE(db().storeUnreadable());
    EXPECT_EQ(db().openError().code, coredata::Error::StoreDamaged);
    // Uses while it cannot be read leave it and its log as they are, without opening it again.
    EXPECT_EQ(db().persistentStoreCoordinator(), nullptr);
    EXPECT_EQ(db().objectContext(), nullptr);
    for (const QString& file : {path, path + "-wal"}) {
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << qPrintable(file);
        EXPECT_EQ(in.readAll(), garbage);
    }

    // keepStoreAside renames the store and its -wal to names that begin with the store's path plus
    // ".unreadable-" and returns the new path; their contents are unchanged.
    const QString kept = db().keepStoreAside();
    ASSERT_TRUE(kept.startsWith(path + ".unreadable-")) << qPrintable(kept);
    for (const QString& file : {kept, kept + "-wal"}) {
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << qPrintable(file);
        EXPECT_EQ(in.readAll(), garbage);
    }
    EXPECT_FALSE(db().storeUnreadable());
    // With the damaged files moved away, the next use creates an empty store that accepts and
    // returns rows.
    ASSERT_NE(db().objectContext(), nullptr);
    message("a@h", 0, "in the new store");
    EXPECT_EQ(fetch<MessageTabel>().size(), 1u);
    EXPECT_TRUE(db().keepStoreAside().isEmpty()) << "a store that opened stays where it is";

    // A folder where the store's file should be: it cannot be opened now, and is not damaged.
    db().resetDBManager();
    db().setStoreFolder(db().storeFolder() + "-folder");
    // mkpath makes a directory at the store file's path, so opening fails for a reason other than
    // damage.
    ASSERT_TRUE(QDir().mkpath(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite"));
    EXPECT_EQ(db().objectContext(), nullptr);
    EXPECT_EQ(db().openError().code, coredata::Error::StoreOpenFailed);
    EXPECT_FALSE(db().storeUnreadable());
    // A store that only failed to open is not renamed, and the directory stays in place.
    EXPECT_TRUE(db().keepStoreAside().isEmpty());
    EXPECT_TRUE(QFileInfo(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").isDir());
    ASSERT_TRUE(
        QDir(DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").removeRecursively());
    // The failure is not remembered past a reset, so once the directory is gone the store opens.
    db().resetDBManager();
    EXPECT_NE(db().objectContext(), nullptr);
}

TEST_F(DBManagerTest, AStoreOfTheEarlierSchemaOpensWithItsRowsAndGainsTheNewSteps) {
    QDir().mkpath(DBManager::sharedDBManager().storeFolder());
    const QString path = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    // The data model's schema steps build the older store, so its tables match what the manager
    // created at that version.
    const auto model = MirevalDataModel::build();
    {
        SQLite::Database earlier(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        for (const auto& step : model->schemaSteps()) {
            // Only the steps up to version 2 are run, and user_version is set to 2, so the store
            // looks as it was then.
            if (step.version <= 2) {
                for (const std::string& statement : step.statements) {
                    earlier.exec(statement);
                }
            }
        }
        earlier.exec("PRAGMA user_version = 2");
        earlier.exec(
            "INSERT INTO \"MessageTabel\" (\"UserJid\", \"MessageText\", "
            "\"FromChatRoom\") VALUES ('a@h', 'kept', 0)");
    }
    // Fetching opens and upgrades the store, and the row inserted at version 2 is still there.
    const auto rows = fetch<MessageTabel>(Predicate::format("UserJid == %@", {"a@h"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->MessageText(), "kept");
    // The reset closes the manager's connection before the file is read directly for its version.
    db().resetDBManager();
    SQLite::Database opened(path.toStdString(), SQLite::OPEN_READONLY);
    // After opening, the file's user_version equals the model's current schemaVersion, so every
    // later step has been run.
    EXPECT_EQ(opened.execAndGet("PRAGMA user_version").getInt(), model->schemaVersion());
}

TEST_F(DBManagerTest, TheApplicationsFetchesUseIndexes) {
    const struct {
        const char* entity;
        const char* format;
        QVariantList arguments;
        // The checks below run only when sort keys are given.
        QStringList sortKeys;  // none: store order
    } fetches[] = {
        {"MessageTabel", "UserJid == %@ AND FromChatRoom == %@", {"a@h", false}, {"SendTime"}},
        {"MessageTabel", "UserJid == %@ AND FromChatRoom == %@", {"a@h", false}, {}},
        {"MessageTabel", "RoomJid == %@ AND FromChatRoom == %@", {"r", true}, {"SendTime"}},
        {"MessageTabel", "RoomJid == %@", {"r"}, {}},
        {"MessageTabel", "(FileHashValue==%@)AND(UserJid == %@)", {"h", "a@h"}, {}},
        {"MessageTabel", "MessageStatus== %@", {0}, {}},
        {"ContactsTable", "UserJid== %@", {"a@h"}, {}},
        {"ContactsTable", "SELF.PhoneNumber == %@", {"138"}, {}},
        // The friends tab: its first screenful is read in order, not sorted from every row.
        {"ContactsTable",
         "InBlackList !=%@ AND IsFriends ==%@",
         {true, true},
         {"sectionIndex", "NickName"}},
        {"ChatRoomTable", "RoomJid == %@", {"r"}, {}},
        {"FriendRequestTable", "(RequesterJid==%@) AND (Status <= %@)", {"a@h", 2}, {}},
        {"PhotoInfoTable", "(photoHash==%@)", {"h"}, {}},
        {"PhotoInfoTable", "userJid == %@", {"a@h"}, {}},
        {"AddressBook", "PhoneNumber == %@", {"138"}, {}},
    };
    // Asking for the context opens the store and creates its schema, so the file opened below
    // already has its tables and indexes.
    ASSERT_NE(db().objectContext(), nullptr);
    SQLite::Database store(
        (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
        SQLite::OPEN_READONLY);
    const auto model = db().objectModel();
    for (const auto& fetch : fetches) {
        coredata::Error error;
        // Each predicate is compiled as the manager would compile it, so the plan tested is the
        // plan of the real query.
        const auto condition = coredata::PredicateCompiler::compile(
            Predicate::format(fetch.format, fetch.arguments), *model->entity(fetch.entity), &error);
        ASSERT_TRUE(condition) << fetch.format;
        // Every query gets Z_PK ASC as the last ordering key. For {"sectionIndex", "NickName"} the
        // order is the column of each key ascending, then Z_PK.
        std::string order = " ORDER BY ";
        for (const QString& key : fetch.sortKeys) {
            order += coredata::PredicateCompiler::columnName(key) + " ASC, ";
        }
        SQLite::Statement plan(store, "EXPLAIN QUERY PLAN SELECT \"Z_PK\" FROM \"" +
                                          std::string(fetch.entity) + "\" WHERE " + condition->sql +
                                          order + "\"Z_PK\" ASC");
        QString steps;
        while (plan.executeStep()) {
            // Column 3 of each EXPLAIN QUERY PLAN row is SQLite's text describing that step.
            steps += QString::fromStdString(plan.getColumn(3).getString()) + "; ";
        }
        EXPECT_TRUE(steps.contains("USING INDEX") || steps.contains("USING COVERING INDEX"))
            << fetch.format << ": " << qPrintable(steps);
        if (!fetch.sortKeys.isEmpty()) {
            // A TEMP B-TREE step means SQLite sorts the rows itself; with sort keys, the index
            // must already give that order.
            EXPECT_FALSE(steps.contains("TEMP B-TREE"))
                << fetch.format << ": " << qPrintable(steps);
        }
    }
}

// Opening a conversation reads its newest rows in the order of its index, without a sort of the
// whole conversation.
TEST_F(DBManagerTest, OpeningAConversationReadsItsNewestRowsInIndexOrder) {
    ASSERT_NE(db().objectContext(), nullptr);
    SQLite::Database store(
        (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
        SQLite::OPEN_READONLY);
    const auto& entity = *db().objectModel()->entity("MessageTabel");
    // The query selects Z_PK and every attribute column, as a fetch of whole rows does, so the
    // plan covers reading full message rows.
    std::string columns = "\"Z_PK\"";
    for (const auto& attribute : entity.attributes()) {
        columns += ", \"" + attribute.name.toStdString() + "\"";
    }
    // Newest first by SendTime with Z_PK as tiebreak, limited to 500 rows: the page read when a
    // conversation opens.
    SQLite::Statement plan(store, "EXPLAIN QUERY PLAN SELECT " + columns +
                                      " FROM \"MessageTabel\" WHERE \"UserJid\" = 'a@h' AND "
                                      "\"FromChatRoom\" = 0 ORDER BY \"SendTime\" DESC, "
                                      "\"Z_PK\" DESC LIMIT 500");
    QString steps;
    while (plan.executeStep()) {
        steps += QString::fromStdString(plan.getColumn(3).getString()) + "; ";
    }
    EXPECT_TRUE(steps.contains("USING INDEX MessageTabel_Conversation")) << qPrintable(steps);
    EXPECT_FALSE(steps.contains("TEMP B-TREE")) << qPrintable(steps);
}

// A store whose conversation index held every column, texts too, keeps its rows and pages, and
// from then on a huge text is written once: into its row, not into the index as well.
TEST_F(DBManagerTest, AStoreWithTextsInItsConversationIndexKeepsItsPagesAndWritesAHugeTextOnce) {
    QDir().mkpath(DBManager::sharedDBManager().storeFolder());
    const QString path = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    // The store is built from the steps up to version 6, with the conversation index as it was
    // then.
    const auto model = MirevalDataModel::build();
    const QString longText = QString("\u4e2d").repeated(5000);
    {
        SQLite::Database earlier(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        earlier.exec("PRAGMA journal_mode = WAL");
        for (const auto& step : model->schemaSteps()) {
            if (step.version <= 6) {
                for (const std::string& statement : step.statements) {
                    earlier.exec(statement);
                }
            }
        }
        earlier.exec("PRAGMA user_version = 6");
        SQLite::Statement insert(earlier,
                                 "INSERT INTO \"MessageTabel\" (\"UserJid\", \"FromChatRoom\", "
                                 "\"SendTime\", \"MessageText\") VALUES ('a@h', 0, ?, ?)");
        // Inserted out of time order (10, 30, 20), so the page must follow SendTime and not
        // insertion order.
        const std::pair<int, QString> rows[] = {{10, "oldest"}, {30, longText}, {20, "middle"}};
        for (const auto& [time, text] : rows) {
            insert.bind(1, time);
            insert.bind(2, text.toStdString());
            insert.exec();
            insert.reset();
        }
    }
    const StoreQueries queries(db());
    // With no starting point and a limit of 2, the page holds the two newest rows, times 20 and
    // 30. They come back oldest first: "middle", then the long text.
    const auto page =
        queries.messagesBefore(StoreQueries::conversationWith("a@h"), std::nullopt, 2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]->value("MessageText").toString(), "middle");
    EXPECT_EQ(page[1]->value("MessageText").toString(), longText);
    EXPECT_EQ(fetch<MessageTabel>().size(), 3u);

    // The log starts empty: what it holds after the save is what the save wrote.
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    other.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(QFileInfo(path + "-wal").size(), 0);
    // 200000 CJK characters take 3 bytes each in UTF-8, so about 600000 bytes.
    const QString huge = QString("\u4e2d").repeated(200000);
    message("a@h", 0, huge);
    const qint64 bytes = huge.toUtf8().size();
    // The log must stay under 1.5 times the text's size, 900000 bytes here. A second copy of the
    // text in the index would push it past that.
    EXPECT_LT(QFileInfo(path + "-wal").size(), bytes * 3 / 2);
    db().resetDBManager();
    // After a reset, an equality fetch on the whole huge text finds the one row, so it was stored
    // intact.
    EXPECT_EQ(fetch<MessageTabel>(Predicate::format("MessageText == %@", {huge})).size(), 1u);
}

TEST_F(DBManagerTest, SavesOfABackgroundContextReachTheMainContextAndItsLists) {
    db().insertNewRecodeToTable("ContactsTable",
                                {{"UserJid", "1@h"}, {"NewMessageCount", 0}, {"IsFriends", true}});
    const auto friendRow = fetch<ContactsTable>()[0];
    coredata::Error error;
    // The controller lists friends sorted by UserJid; its list must follow saves made by another
    // context.
    coredata::FetchedResultsController friends(
        *db().objectContext(),
        coredata::FetchRequest{
            "ContactsTable", Predicate::format("IsFriends == %@", {true}), {{"UserJid", true}}});
    ASSERT_TRUE(friends.performFetch(&error));
    int listChanges = 0;
    // listChanges counts each call of the callback in the second slot.
    friends.setCallbacks({{}, [&](const auto&, auto, auto, auto) { ++listChanges; }, {}, {}});

    // The worker context shares the main context's coordinator, so its save lands in the same
    // store.
    std::thread background([coordinator = db().persistentStoreCoordinator()] {
        coredata::ManagedObjectContext worker(coordinator);
        coredata::Error workerError;
        auto rows = worker.executeFetchRequest(coredata::FetchRequest{"ContactsTable", {}, {}},
                                               &workerError);
        ASSERT_TRUE(rows && rows->size() == 1);
        rows->front()->setValue("NewMessageCount", 5);
        auto added = worker.insertNewObject("ContactsTable");
        added->setValue("UserJid", "2@h");
        added->setValue("IsFriends", true);
        EXPECT_TRUE(worker.save(&workerError)) << qPrintable(workerError.message);
    });
    background.join();
    // Right after the worker thread ends, the main thread's object still shows the old count.
    EXPECT_EQ(friendRow->NewMessageCount(), 0) << "merged on the main thread only";
    // Draining the main queue runs the one queued merge, which updates the existing row and adds
    // the new one.
    EXPECT_EQ(foundation::MainQueue::drain(), 1);
    EXPECT_EQ(friendRow->NewMessageCount(), 5);
    // Two list changes: the updated row and the inserted row. Sorted by UserJid, "2@h" is second.
    EXPECT_EQ(listChanges, 2);
    ASSERT_EQ(friends.fetchedObjects().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<const ContactsTable>(friends.fetchedObjects()[1])->UserJid(),
              "2@h");
}

TEST_F(DBManagerTest, TheMainContextKeepsSavingWhenAnotherContextChangedTheSameRow) {
    db().insertNewRecodeToTable("ContactsTable", {{"UserJid", "1@h"}, {"NewMessageCount", 1}});
    const auto contact = fetch<ContactsTable>()[0];
    {
        // Another context on the same coordinator changes both the count and the nickname and
        // saves, before the main context knows.
        coredata::ManagedObjectContext other(db().persistentStoreCoordinator());
        coredata::Error error;
        auto rows =
            other.executeFetchRequest(coredata::FetchRequest{"ContactsTable", {}, {}}, &error);
        ASSERT_TRUE(rows && rows->size() == 1);
        rows->front()->setValue("NewMessageCount", 7);
        rows->front()->setValue("NickName", "from elsewhere");
        ASSERT_TRUE(other.save(&error));
    }
    // The main context changes the count on its stale copy of the row.
    contact->setNewMessageCount(2);  // before the other save was merged
    // The message insert saves the main context, and that save carries the contact's change too,
    // leaving no pending changes.
    message("1@h", 0, "saved with the contact");
    EXPECT_FALSE(db().objectContext()->hasChanges());
    db().resetDBManager();
    const auto stored = fetch<ContactsTable>();
    ASSERT_EQ(stored.size(), 1u);
    // Traced: the count is 2 from this context, while the nickname written by the other context is
    // still stored.
    EXPECT_EQ(stored[0]->NewMessageCount(), 2) << "this context's change wins";
    EXPECT_EQ(stored[0]->NickName(), "from elsewhere") << "the other's change stays";
    EXPECT_EQ(fetch<MessageTabel>().size(), 1u);
}

}  // namespace
