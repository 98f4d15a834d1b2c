// The message store's files as the program finds them at its start: the input is the store's
// file, then, after a line "-wal-", its write-ahead log. The store opens through the account's
// DBManager (the file check, SQLite, the schema steps and the tables' check). One that opens
// must answer a read of every table and take a write; one refused as unreadable must be left
// byte for byte as it was (an older one may have begun its upgrade), and kept aside whole when
// the user agrees.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariantMap>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/RecentCallsTable.h"
#include "tests/fuzz/FuzzApplication.h"

namespace {

constexpr char kLogSeparator[] = "\n-wal-\n";
const QString kStoreName = QStringLiteral("mireval.sqlite");

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

void ReadEveryTable(DBManager& store) {
    for (const QString& entity :
         {MessageTabel::EntityName, ContactsTable::EntityName, ChatRoomTable::EntityName,
          FriendRequestTable::EntityName, RecentCallsTable::EntityName}) {
        std::optional<coredata::ObjectList> rows;
        std::optional<coredata::Error> error;
        store.findObjectsInEntityWithPredicate(entity, {}, rows, error);
    }
}

void WriteAText(DBManager& store) {
    store.insertNewRecodeToTable(MessageTabel::EntityName, {{"UserJid", "13800000001@mireval"},
                                                            {"MessageFrom", "13800000001@mireval"},
                                                            {"MessageText", "hello"},
                                                            {"MessageType", 0},
                                                            {"MessageStatus", 0}});
    coredata::Error ignored;
    store.objectContext()->save(&ignored);
}

// The schema version in a store file's header; 0 where it has none.
int HeaderVersion(const QByteArray& storeBytes) {
    constexpr qsizetype kUserVersionAt = 60;
    return storeBytes.size() < kUserVersionAt + 4
               ? 0
               : qFromBigEndian<qint32>(storeBytes.constData() + kUserVersionAt);
}

// A store refused as unreadable is as it was found (unless an upgrade of an older one began),
// and once kept aside lies whole beside it.
void CheckRefusedStoreKept(DBManager& store, const QString& path, const QByteArray& storeBytes) {
    const QByteArray refused = ReadFile(path);
    if (HeaderVersion(storeBytes) >= store.objectModel()->schemaVersion() &&
        refused != storeBytes) {
        std::abort();
    }
    const QString keptAs = store.keepStoreAside();
    if (keptAs.isEmpty() || QFile::exists(path) || ReadFile(keptAs) != refused) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartCoreApplication(argc, argv);
    DBManager::sharedDBManager().setStoreFolder(QString::fromStdString(fuzz::RunFolder()) +
                                                "store");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf(kLogSeparator);
    const QByteArray storeBytes = split < 0 ? input : input.left(split);
    const QByteArray logBytes =
        split < 0 ? QByteArray() : input.mid(split + qsizetype(sizeof kLogSeparator) - 1);

    DBManager& store = DBManager::sharedDBManager();
    store.resetDBManager();
    QDir(DBManager::sharedDBManager().storeFolder()).removeRecursively();
    QDir().mkpath(DBManager::sharedDBManager().storeFolder());
    const QString path = DBManager::sharedDBManager().storeFolder() + "/" + kStoreName;
    WriteFile(path, storeBytes);
    if (split >= 0) {
        WriteFile(path + "-wal", logBytes);
    }

    if (store.objectContext() != nullptr) {
        ReadEveryTable(store);
        WriteAText(store);
        ReadEveryTable(store);
    } else if (store.storeUnreadable()) {
        CheckRefusedStoreKept(store, path, storeBytes);
    }
    store.resetDBManager();
    return 0;
}
