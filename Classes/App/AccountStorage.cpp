#include "Classes/App/AccountStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

#include <unistd.h>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ContactOnlineStatus.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "core/IXmppClient.h"
#include "core/PresenceStatus.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Quiet unless asked for (QT_LOGGING_RULES="mireval.lifecycle=true").
Q_LOGGING_CATEGORY(accountLog, "mireval.lifecycle", QtWarningMsg)

foundation::UserDefaults& defaults() {
    return foundation::UserDefaults::standardUserDefaults();
}

}  // namespace

AccountStorage::~AccountStorage() {
    use({});
}

// The account's folder in the documents folder: named by the MD5 text of the number (older
// installs: by the plain number). Its name is kept in the defaults once the folder exists, so
// that a returning user's start hashes nothing before the first frame; a kept name is used only
// when it has one of those two shapes and its folder is there.
QString AccountStorage::accountFolder(const QString& phone) {
    static const QRegularExpression md5Text(QStringLiteral("^[0-9a-f]{32}$"));
    const QDir documents(foundation::DocumentsFolder::path());
    const QString key = phone + QLatin1String("_folder");
    const QString kept = defaults().stringForKey(key);
    if ((kept == phone || md5Text.match(kept).hasMatch()) &&
        QFileInfo(documents.filePath(kept)).isDir())
        return documents.filePath(kept);
    const QString hashed = HandPhoneNumber::stringMD5(phone);
    if (hashed.isEmpty())
        return {};
    QString folder = documents.filePath(hashed);
    if (!QFileInfo::exists(folder)) {
        const QString plain = documents.filePath(phone);
        if (QFileInfo(plain).isDir()) {
            folder = plain;
        } else if (!QDir().mkpath(folder)) {
            qCWarning(accountLog) << "cannot create the user folder" << folder;
            return {};
        }
    }
    defaults().setObject(key, QFileInfo(folder).fileName());
    return folder;
}

void AccountStorage::open(const QString& phone) {
    if (phone.isEmpty())
        return;
    const QString folder = accountFolder(phone);
    if (folder.isEmpty())
        return;
    if (folders_.path() != folder) {
        // The store belongs to the account: the next use opens the new account's one.
        DBManager::sharedDBManager().resetDBManager();
        use(folder);
    }
    for (const QString& sub :
         {folders_.voiceFolder(), folders_.sourceFolder(), folders_.userInfoFolder()})
        QDir().mkpath(sub);
    client_.SetFileFolder(folders_.mediaFolder().toUtf8().constData());
    client_.SetUserInfoFolder((folders_.userInfoFolder() + "/").toUtf8().constData());
}

void AccountStorage::use(const QString& folder) {
    folders_.setPath(folder);
    DBManager::sharedDBManager().setStoreFolder(folder);
}

bool AccountStorage::storeOpens() {
    return DBManager::sharedDBManager().objectContext() != nullptr;
}

bool AccountStorage::storeFolderTakes(qint64 bytes) {
    const QString path =
        DBManager::sharedDBManager().storeFolder() + QStringLiteral("/.space-probe");
    QFile probe(path);
    bool written = probe.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray block(64 * 1024, '\0');
    for (qint64 left = bytes; written && left > 0; left -= block.size()) {
        const qint64 size = std::min<qint64>(left, block.size());
        written = probe.write(block.constData(), size) == size;
    }
    // A full disk may show only when the data goes out of the cache.
    written = written && probe.flush() && ::fsync(probe.handle()) == 0;
    probe.close();
    QFile::remove(path);
    return written;
}

void AccountStorage::closeStoreDroppingUnsaved() {
    DBManager& db = DBManager::sharedDBManager();
    if (coredata::ManagedObjectContext* context = db.objectContext())
        context->reset();
    db.resetDBManager();
}

void AccountStorage::cleanFriendsPresence() {
    DBManager& db = DBManager::sharedDBManager();
    std::optional<DBManager::ObjectList> rows;
    std::optional<DBManager::Error> error;
    if (!db.findObjectsInEntityWithPredicate(
            "ContactsTable",
            coredata::Predicate::format("OnlineStatus == %@ OR OnlineStatus == %@",
                                        {ContactOnlineStatusOnline, ContactOnlineStatusInChat}),
            rows, error) ||
        !rows)
        return;
    QStringList wentOffline;
    for (const auto& row : *rows) {
        row->setValue("OnlineStatus", ContactOnlineStatusOffline);
        wentOffline << row->value("UserJid").toString();
    }
    if (auto* context = db.objectContext())
        context->save(nullptr);
    // An open chat forgets what it knew of its peer, as when the peer's presence says it left:
    // a connection that went away brought no such presence, and the peer, which may have lost
    // its own, is told again that the chat is open once its presence comes.
    for (const QString& jid : wentOffline)
        foundation::NotificationCenter::defaultCenter().post(
            ChatStatusStoredNotification, nullptr,
            {{NoteKey::StatusMode, RosterWriter::PeerPresenceStatusMode},
             {NoteKey::Jid, jid},
             {NoteKey::Status, PresenceUnavailable}});
}
