#include "Classes/Store/HistoryWriter.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/SystemAccount.h"
#include "platform/coredata/ManagedObjectContext.h"

const char* const HistoryWriter::MessageFolders[2] = {"VoiceFolder", "SourceFolder"};

bool HistoryWriter::cleanHistory(const QString& userFolder) {
    // The system account stays in the list, but its counters refer to messages that go: they are
    // cleared in the same save as the messages.
    std::optional<coredata::ObjectList> system;
    std::optional<DBManager::Error> error;
    store_.findObjectsInEntityWithPredicate(
        StoreEntity::Contacts, coredata::Predicate::format("UserJid == %@", {SystemAccountNumber}),
        system, error);
    if (system) {
        for (const auto& row : *system) {
            row->setValue("NewMessageCount", 0);
            row->setValue("LastMessage", QVariant());
        }
    }
    if (store_.cleanAllMessage())
        return false;
    if (userFolder.isEmpty())
        return true;
    bool emptied = true;
    for (const char* name : MessageFolders)
        emptied = emptyFolder(QDir(userFolder).filePath(QString::fromUtf8(name))) && emptied;
    return emptied;
}

bool HistoryWriter::emptyFolder(const QString& folder) {
    const QString aside = folder + QStringLiteral(".cleaning");
    // What an earlier clean left when it was stopped half-way.
    if (QFileInfo::exists(aside))
        QDir(aside).removeRecursively();
    if (QFileInfo::exists(folder) && !QDir().rename(folder, aside))
        return false;
    const bool made = QDir().mkpath(folder);
    QDir(aside).removeRecursively();
    return made;
}
