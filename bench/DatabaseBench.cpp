// Times the local database on 100,000 messages: inserting them, fetching them, and loading the
// conversation list, beside the same statements run by the sqlite3 command-line tool on a copy
// of the same file. Run by hand: database_bench [message count].
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DocumentsFolder.h"

#include "Classes/AppCore/ChatRoomTable.h"
#include "Classes/AppCore/ContactsTable.h"
#include "Classes/AppCore/DBManager.h"
#include "Classes/AppCore/MessageTabel.h"
#include "Classes/AppCore/UserFolderPath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kContacts = 200;
constexpr int kRooms = 20;

QString jid(int contact) {
    return QString("1380000%1@bench").arg(contact, 4, 10, QChar('0'));
}

double timed(const char* label, const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("  %-52s %10.1f ms\n", label, ms);
    return ms;
}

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

size_t fetchCount(DBManager& db, const QString& entity, const coredata::Predicate& predicate,
                  const std::vector<coredata::SortDescriptor>& sort = {}) {
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    db.findObjectsInEntityWithPredicate(entity, predicate, sort, rows, error);
    return rows ? rows->size() : 0;
}

double runSqlite3(const QString& database, const QString& script) {
    const QString scriptPath = database + ".sql";
    QFile file(scriptPath);
    file.open(QIODevice::WriteOnly);
    file.write(script.toUtf8());
    file.close();
    const QByteArray command =
        QString("sqlite3 '%1' < '%2' > /dev/null").arg(database, scriptPath).toLocal8Bit();
    QElapsedTimer timer;
    timer.start();
    if (std::system(command.constData()) != 0) {
        std::fprintf(stderr, "sqlite3 failed (is the sqlite3 package installed?)\n");
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QString sqliteInsertScript(int count) {
    QString script = "BEGIN;\n";
    for (int i = 0; i < count; ++i) {
        script += QString(
                      "INSERT INTO \"MessageTabel\" (\"UserJid\", \"FromChatRoom\", "
                      "\"MessageFrom\", \"MessageType\", \"MessageStatus\", \"MessageText\", "
                      "\"SendTime\") VALUES ('%1', 0, %2, 0, 5, 'message number %3', %4);\n")
                      .arg(jid(i % kContacts))
                      .arg(i % 2 == 0 ? 1 : 0)
                      .arg(i)
                      .arg((1700000000LL + i) * 1000);
    }
    return script + "COMMIT;\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir home;
    qputenv("MIREVAL_HOME", home.path().toLocal8Bit());
    userFolderPath = home.path() + "/user";
    DBManager& db = DBManager::sharedDBManager();
    if (db.objectContext() == nullptr) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(db.openError().message));
        return 1;
    }
    const QString empty = home.path() + "/reference.sqlite";
    QFile::copy(userFolderPath + "/mireval.sqlite", empty);  // the schema, no rows

    std::printf("Local database, %d messages, %d contacts, %d rooms\n", count, kContacts, kRooms);
    timed("insert all messages, one save", [&] { insertMessages(db, count); });
    insertConversationList(db);
    db.resetDBManager();  // fetches below read from the file, not from memory
    size_t rows = 0;
    timed("fetch all messages (cold context)", [&] { rows = fetchCount(db, "MessageTabel", {}); });
    std::printf("    -> %zu rows\n", rows);
    timed("fetch all messages again (identity map)",
          [&] { rows = fetchCount(db, "MessageTabel", {}); });
    timed("fetch one conversation", [&] {
        rows = fetchCount(
            db, "MessageTabel",
            coredata::Predicate::format("UserJid == %@ AND FromChatRoom == %@", {jid(7), false}));
    });
    std::printf("    -> %zu rows\n", rows);
    timed("load the conversation list", [&] {
        rows = fetchCount(db, "ContactsTable",
                          coredata::Predicate::format("RecentContacts == %@ AND InBlackList ==%@",
                                                      {true, false}));
        rows += fetchCount(db, "ChatRoomTable", {}, {{"roomType", false}});
    });
    std::printf("    -> %zu rows\n", rows);

    std::printf("Reference: sqlite3 command-line tool on a copy of the same schema\n");
    std::printf("  %-52s %10.1f ms\n", "insert all messages, one transaction",
                runSqlite3(empty, sqliteInsertScript(count)));
    std::printf("  %-52s %10.1f ms\n", "fetch all messages",
                runSqlite3(empty, "SELECT * FROM \"MessageTabel\" ORDER BY \"Z_PK\";\n"));
    std::printf("  %-52s %10.1f ms\n", "fetch one conversation",
                runSqlite3(empty, QString("SELECT * FROM \"MessageTabel\" WHERE \"UserJid\" = '%1' "
                                          "AND \"FromChatRoom\" = 0 ORDER BY \"Z_PK\";\n")
                                      .arg(jid(7))));
    std::printf("  (sqlite3 timings include starting the tool, a few milliseconds)\n");
    db.resetDBManager();
    return 0;
}
