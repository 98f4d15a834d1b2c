// Cleaning the history in a real store: the rows go before the files, so no row is ever left
// pointing at a file that is gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/HistoryWriter.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Support/SystemAccount.h"
#include "platform/foundation/DocumentsFolder.h"

namespace {

// Each test gets its own store folder, named after the test, under the documents folder, and the
// shared manager is pointed at it for the test's length.
class HistoryWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("history-") + test->name()));
        // Whatever an earlier run left in this folder is removed first, so every test starts from
        // an empty store.
        QDir(DBManager::sharedDBManager().storeFolder()).removeRecursively();
        // The message folders are made before the manager is reset, so a message file can be
        // written before any clean runs.
        for (const char* folder : HistoryWriter::MessageFolders)
            QDir(DBManager::sharedDBManager().storeFolder()).mkpath(QString::fromUtf8(folder));
        db().resetDBManager();
    }
    // The manager is reset before its folder is deleted, and the store folder is then cleared so
    // later users of the shared manager are not left pointing here.
    void TearDown() override {
        db().resetDBManager();
        QDir(DBManager::sharedDBManager().storeFolder()).removeRecursively();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // A file of a message in `folder`, and the message's row pointing at it.
    QString messageWithFile(const char* folder, const QString& name) {
        const QString path = QDir(DBManager::sharedDBManager().storeFolder())
                                 .filePath(QString::fromUtf8(folder) + "/" + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("clip");
        file.close();
        // Both MessageText and SendFilePath hold the file's full path, so the row points at the
        // file just written.
        db().insertNewRecodeToTable(MessageTabel::EntityName, {{"UserJid", "1@h"},
                                                               {"MessageType", 2},
                                                               {"MessageText", path},
                                                               {"SendFilePath", path}});
        return path;
    }
    // Errors are dropped: a failed fetch reads as an empty list, so checks on size then fail
    // rather than crash.
    coredata::ObjectList fetch(const char* entity, const QString& predicate = {}) {
        std::optional<coredata::ObjectList> found;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(QString::fromUtf8(entity),
                                              coredata::Predicate::format(predicate), found, error);
        return found.value_or(coredata::ObjectList{});
    }
};

TEST_F(HistoryWriterTest, RowsAndFilesGoTheSystemAccountStaysWithItsCountersCleared) {
    const QString voice = messageWithFile("VoiceFolder", "a.wav");
    const QString source = messageWithFile("SourceFolder", "a.spx");
    // Both contacts start with the same nonzero count, a last message and the recent flag set, so
    // only the clean can tell them apart.
    const QVariantMap counters{
        {"NewMessageCount", 3}, {"LastMessage", "m"}, {"RecentContacts", true}};
    auto system = counters;
    system.insert("UserJid", SystemAccountNumber);
    auto other = counters;
    other.insert("UserJid", "1@h");
    db().insertNewRecodeToTable(ContactsTable::EntityName, system);
    db().insertNewRecodeToTable(ContactsTable::EntityName, other);
    // What an earlier clean stopped half-way left beside the folder.
    QDir(DBManager::sharedDBManager().storeFolder()).mkpath("VoiceFolder.cleaning/old");

    // The clean gets the store folder itself, with the leftover ".cleaning" folder beside
    // VoiceFolder.
    EXPECT_TRUE(HistoryWriter(db()).cleanHistory(DBManager::sharedDBManager().storeFolder()));
    db().resetDBManager();
    EXPECT_TRUE(fetch("MessageTabel").empty());
    // The other contact must be gone or cleared: with NewMessageCount now 0, the system account
    // still matches only through RecentContacts == YES.
    const coredata::ObjectList listed =
        fetch("ContactsTable", "RecentContacts == YES OR NewMessageCount > 0");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->value("UserJid").toString(), QString::fromUtf8(SystemAccountNumber));
    const coredata::ObjectList kept = fetch("ContactsTable", "UserJid == '10000'");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->value("NewMessageCount").toInt(), 0);
    EXPECT_TRUE(kept[0]->value("LastMessage").toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(voice));
    EXPECT_FALSE(QFileInfo::exists(source));
    // Both folders are there again, empty, and nothing was left beside them.
    for (const char* folder : HistoryWriter::MessageFolders)
        EXPECT_TRUE(QDir(DBManager::sharedDBManager().storeFolder() + "/" + folder).isEmpty());
    // The default sort is by name, so the two folders come in this order; the list being exactly
    // these two shows that the ".cleaning" leftover was removed too.
    EXPECT_EQ(QDir(DBManager::sharedDBManager().storeFolder())
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"SourceFolder", "VoiceFolder"}));
}

TEST_F(HistoryWriterTest, AStoreThatCannotBeCleanedKeepsTheFilesItsRowsPointAt) {
    const QString voice = messageWithFile("VoiceFolder", "kept.wav");
    db().resetDBManager();
    // The store file is damaged: its rows cannot be removed, so neither may the files go.
    const QString store = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    // The store file is replaced, not overwritten in place, so none of its old content is left.
    QFile::remove(store);
    QFile damaged(store);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Bytes that are all 'Z' cannot be read as a database, so removing the message row fails.
    damaged.write(QByteArray(8192, 'Z'));
    damaged.close();

    // The clean must report failure, and since rows go before files, the file the row points at
    // must still exist.
    EXPECT_FALSE(HistoryWriter(db()).cleanHistory(DBManager::sharedDBManager().storeFolder()));
    EXPECT_TRUE(QFileInfo::exists(voice));
}

}  // namespace
