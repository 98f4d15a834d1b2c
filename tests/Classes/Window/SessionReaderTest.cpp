#include "Classes/App/SessionReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Support/AccountFolders.h"
#include "core/CXmppClient.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/FixedStoreSession.h"

namespace {

// The core with a session socket of the test's: what the reader asks of it is written down.
class SocketClient : public CXmppClient {
  public:
    explicit SocketClient(int socket) : socket_(socket) {}
    int SessionSocket() const override { return socket_; }
    int ReceiveNow() override {
        char byte = 0;
        if (::read(socket_, &byte, 1) == 1)
            calls << "receive";
        return 1;
    }
    int PumpOutgoing() override {
        calls << "pump";
        return 1;
    }

    QStringList calls;

  private:
    int socket_;
};

// A download asks for its next chunk as the one before arrives: input read between two ticks
// is followed by the send pump at once, not at the next tick, which would hold a download to
// one chunk a tick (a card of 1.7 MB to 44 s).
TEST(SessionReaderTest, InputBetweenTicksIsFollowedByTheSendPump) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    SocketClient client(ends[0]);
    SessionReader reader(client, [] {});
    reader.receiveBetweenTicks();  // the first call only starts watching the session's socket
    ASSERT_EQ(reader.watchedSessionSocket(), ends[0]);

    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    const QDeadlineTimer deadline(10000);
    while (!client.calls.contains("receive") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(client.calls, QStringList({"receive", "pump"}))
        << client.calls.join(" ").toStdString();
    reader.stop();
    ::close(ends[0]);
    ::close(ends[1]);
}

// The received texts in the store's file, read by a connection of its own.
int storedTexts() {
    SQLite::Database file(
        (DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite").toStdString(),
        SQLite::OPEN_READONLY);
    return file.execAndGet("SELECT count(*) FROM MessageTabel").getInt();
}

// The core reading a backlog of texts: each read hands over `perRead` of them and, while more
// wait, says that it stopped at its receive budget. Each release of the answers is written down
// with how many of the texts read by then the store's file holds.
class BacklogClient : public CXmppClient {
  public:
    int ReceiveNow() override {
        for (int i = 0; i < perRead && read < backlog; ++i, ++read)
            foundation::NotificationCenter::defaultCenter().post(
                HandleMessageNotification, nullptr,
                {{"UserJid", QString("1390000%1@host").arg(read % 7)},
                 {"MessageText", QString("text %1").arg(read)},
                 {"MessageType", 0}});
        return 1;
    }
    bool ReceiveBudgetUsedUp() const override { return read < backlog; }
    int HoldAnswers() override {
        calls << "hold";
        return 0;
    }
    int ReleaseAnswers(int stored) override {
        calls << QString("release %1: %2 of %3 stored").arg(stored).arg(storedTexts()).arg(read);
        return 0;
    }

    int backlog = 0;
    int perRead = 1;
    int read = 0;
    QStringList calls;
};

// The reader with the program's message writer on a store of its own.
class SessionReaderStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // A store of its own for each case of a table.
        static int stores = 0;
        const QString folder = home.filePath(QString::number(++stores));
        folders.setPath(folder);
        DBManager::sharedDBManager().setStoreFolder(folder);
        client.read = 0;
        client.calls.clear();
        commits = 0;
        ASSERT_NE(DBManager::sharedDBManager().objectContext(), nullptr);  // the store is made
        writer = std::make_unique<MessageWriter>(client, folders, storeSession);
        reader.setMessageWriter(writer.get());
        saves = foundation::NotificationCenter::defaultCenter().addObserver(
            coredata::ManagedObjectContext::DidSaveNotification, nullptr,
            [this](const foundation::Notification& note) {
                for (const QVariant& row :
                     note.userInfo.value(coredata::ManagedObjectContext::InsertedObjectsKey)
                         .toList())
                    if (row.value<coredata::ConstObjectPtr>()->entityName() ==
                        MessageTabel::EntityName) {
                        ++commits;
                        return;
                    }
            });
    }
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(saves);
        reader.stop();
        reader.setMessageWriter(nullptr);
        writer.reset();
        DBManager::sharedDBManager().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    // One read of the core as the hub runs it, then the events it left.
    void read() {
        reader.receiveAndStore([this] { client.ReceiveNow(); });
        QCoreApplication::processEvents();
    }

    QTemporaryDir home;
    AccountFolders folders;
    mireval::test::FixedStoreSession storeSession{{}, "host"};
    BacklogClient client;
    std::unique_ptr<MessageWriter> writer;
    SessionReader reader{client, [] {}};
    quint64 saves = 0;
    int commits = 0;  // saves that wrote received texts
};

// A backlog is read over many reads of the receive budget: the texts a read leaves uncommitted
// wait for the next read, so that it is committed every hundred texts and once more as it ends,
// not at each read's end too; the answers go out only once every text read is stored. Nothing
// waiting is written before its commit, also not by a save of something else between reads.
TEST_F(SessionReaderStoreTest, ABacklogIsCommittedEveryHundredTextsAndAnsweredOnceStored) {
    struct Case {
        const char* what;
        int backlog;
        int perRead;
        int commits;
        const char* answers;
    };
    const Case cases[] = {
        {"a lone text", 1, 1, 1, "hold, release 1: 1 of 1 stored"},
        {"a backlog over reads of 30", 250, 30, 3, "hold, release 1: 250 of 250 stored"},
        {"a backlog whose reads end on commits", 200, 50, 2, "hold, release 1: 200 of 200 stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        reader.setCarryLimit(600000);  // however slow the machine, no read comes too late
        client.backlog = c.backlog;
        client.perRead = c.perRead;
        while (client.read < c.backlog) {
            read();
            if (client.read < c.backlog) {
                EXPECT_EQ(storedTexts(),
                          client.read / MessageWriter::kBatchLimit * MessageWriter::kBatchLimit);
                DBManager::sharedDBManager().insertNewRecodeToTable(
                    ContactsTable::EntityName,
                    {{"UserJid", QString("other%1@host").arg(client.read)}});
                coredata::Error error;
                ASSERT_TRUE(DBManager::sharedDBManager().objectContext()->save(&error));
            }
        }
        EXPECT_EQ(commits, c.commits);
        EXPECT_EQ(client.calls.join(", ").toStdString(), c.answers);
    }
}

// Texts left to a read that does not come (the session went quiet, or ended) are committed
// and answered once the answers have waited for the limit.
TEST_F(SessionReaderStoreTest, TextsLeftToAReadThatDoesNotComeAreStoredAndAnsweredInTime) {
    reader.setCarryLimit(500);
    client.backlog = 1000;
    client.perRead = 30;
    read();
    EXPECT_EQ(client.calls.join(", ").toStdString(), "hold");
    EXPECT_EQ(storedTexts(), 0);
    const QDeadlineTimer deadline(10000);
    while (client.calls.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(client.calls.join(", ").toStdString(), "hold, release 1: 30 of 30 stored");
    EXPECT_EQ(commits, 1);
}

}  // namespace
