/*
 * Owns the app's single object store stack: the data model, a coordinator on one SQLite file in
 * storeFolder(), and a main context. Each is built lazily on first use, and resetDBManager tears
 * them down together. Opening copies a seed database when there is no file, drops a seed that
 * cannot be opened, and remembers a failed path so that it is not retried until reset or
 * keepStoreAside. Saves by other contexts on the same file are merged into the main context on the
 * main queue. The remaining methods are row helpers: a table-driven insert, fetches that report
 * errors through optionals, and the counting, cleaning and status passes that the chat writers run
 * on contacts, rooms and messages.
 */
#include "Classes/Store/DBManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnreadableFile.h"

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/AddressBook.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ChatRoomTable.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/MirevalDataModel.h"
#include "Classes/Support/SystemAccount.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace {

// Joined to storeFolder() by storePath(); the -wal and -shm files beside it share this name.
constexpr const char* kStoreFileName = "mireval.sqlite";

// The keys the insert copies for each entity: dictionary key -> attribute.
const QHash<QString, QList<QPair<QString, QString>>>& insertKeys() {
    // Built once on the first call and shared after that. An entity missing from this table gets
    // no row from insertNewRecodeToTable. Attributes not listed are dropped from the insert
    // dictionary, for example ContactsTable's curVersion and sectionIndex and ChatRoomTable's
    // roomType.
    static const auto keys = [] {
        // Most entities use the attribute name as the dictionary key, so this pairs each name with
        // itself.
        auto same = [](const QStringList& names) {
            QList<QPair<QString, QString>> pairs;
            for (const QString& name : names) {
                pairs.append({name, name});
            }
            return pairs;
        };
        QHash<QString, QList<QPair<QString, QString>>> table;
        table.insert("MessageTabel",
                     same({"FileHashValue", "MessageFrom", "MessageType", "SendFilePath", "RoomJid",
                           "MessageText", "FromChatRoom", "MessageStatus", "SendTime", "UserJid",
                           "FileName", "FileSize"}));
        table.insert(
            "ContactsTable",
            same({"FullDisplayPhone", "PhoneName",       "LastTimeOnline", "Signature",
                  "PhoneIcon",        "PhoneNumber",     "City",           "Sex",
                  "TerminalModel",    "Brithday",        "IsFriends",      "OnlineStatus",
                  "RecentContacts",   "NickName",        "Email",          "NewMessageCount",
                  "UserJid",          "Icon_URL",        "InBlackList",    "LastMessage",
                  "SystemStype",      "PrivacySettings", "UserInfoStatus", "CreateTime"}));
        table.insert("ChatRoomTable",
                     same({"LastTimeOnline", "LastMessage", "RoomJid", "RoomName", "Members",
                           "Icon_URL", "NewMessageCount", "MemberTotal"}));
        table.insert("FriendRequestTable",
                     same({"RequesterJid", "RequestMsg", "Status", "NickName"}));
        // RecentCallsTable is the one entity whose keys differ: a dictionary's "PhoneNumber" is
        // stored as "phoneNumber", and the other keys keep their names.
        table.insert("RecentCallsTable", {{"PhoneNumber", "phoneNumber"},
                                          {"startTime", "startTime"},
                                          {"callDuration", "callDuration"},
                                          {"status", "status"}});
        return table;
    }();
    return keys;
}

// Copies the seed database from the resources when the user has no store yet; returns whether
// a copy was made.
bool copySeedDatabase(const QString& storePath) {
    // An existing file is never overwritten, so a user's store survives. Returning false here also
    // tells openStore that the file is not a fresh seed it may delete.
    if (QFile::exists(storePath)) {
        return false;
    }
    const QString seed = foundation::Bundle::mainBundle().pathForResource("mireval", "sqlite");
    // Gives false when the resource is missing or the copy fails; openStore then opens the path as
    // it is.
    return !seed.isEmpty() && QFile::copy(seed, storePath);
}

}  // namespace

// A function-local static: one instance for the program, built on the first call. The merge
// observer's captured this pointer relies on it living that long.
DBManager& DBManager::sharedDBManager() {
    static DBManager instance;
    return instance;
}

// A context with no coordinator, made on the first call and kept; resetDBManager does not clear
// it.
coredata::ManagedObjectContext& DBManager::contextWithoutStore() {
    if (!contextWithoutStore_)
        contextWithoutStore_ = std::make_unique<coredata::ManagedObjectContext>(nullptr);
    return *contextWithoutStore_;
}

// Maps a row that a screen holds read-only to the main context's writable object, and gives null
// when no context can be opened. The writers call this before setValue or deleteObject.
coredata::ManagedObjectPtr DBManager::rowForWriting(const coredata::ConstObjectPtr& row) {
    coredata::ManagedObjectContext* context = objectContext();
    return context ? context->objectForWriting(row) : nullptr;
}

// The same mapping for a list of rows; the list is empty when there is no context.
DBManager::ObjectList DBManager::rowsForWriting(const coredata::ConstObjectList& rows) {
    coredata::ManagedObjectContext* context = objectContext();
    return context ? context->objectsForWriting(rows) : ObjectList{};
}

// Cached until resetDBManager; each coordinator that openStore makes is built on it.
std::shared_ptr<const coredata::ManagedObjectModel> DBManager::objectModel() {
    if (model_ == nullptr) {
        model_ = MirevalDataModel::build();
    }
    return model_;
}

// storeFolder_ replaces the documents folder when it is set, and storePath and keepStoreAside both
// follow it.
QString DBManager::storeFolder() const {
    return storeFolder_.isEmpty() ? foundation::DocumentsFolder::path() : storeFolder_;
}

QString DBManager::storePath() const {
    return storeFolder() + "/" + kStoreFileName;
}

// Called lazily from persistentStoreCoordinator. A path that failed before returns false at once,
// so repeated calls do not reopen a damaged file; resetDBManager or a successful keepStoreAside
// clears that record.
bool DBManager::openStore() {
    const QString path = storePath();
    if (path == failedStorePath_) {
        return false;
    }
    // The folder is made before the seed copy, which writes into it.
    QDir().mkpath(storeFolder());
    const bool seeded = copySeedDatabase(path);
    auto coordinator = std::make_shared<coredata::PersistentStoreCoordinator>(objectModel());
    Error error;
    bool added = coordinator->addSQLiteStore(path, &error);
    // Only a file that this call copied is removed; a user's own store that fails is kept for
    // keepStoreAside. Its -wal and -shm files are removed too, so the retry starts without the
    // dropped seed's journal.
    if (!added && seeded) {
        // A seed that cannot be opened is our own copy: drop it and start empty.
        qWarning("seed database unusable (%s); starting with an empty store",
                 qUtf8Printable(error.message));
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        added = coordinator->addSQLiteStore(path, &error);
    }
    // Both the error and the path are kept: storeUnreadable reads the code, and objectContext and
    // the fetch helpers hand openError_ to callers.
    if (!added) {
        openError_ = error;
        failedStorePath_ = path;
        qWarning("cannot open the database: %s", qUtf8Printable(error.message));
        return false;
    }
    // Only a fully opened coordinator is stored, so a non-null coordinator_ means the store is
    // open.
    coordinator_ = std::move(coordinator);
    openError_ = Error{};
    // The observer reads coordinator_'s path, so it is set up after coordinator_ is assigned.
    observeOtherContexts();
    return true;
}

// Listens for every context's save notice from any sender, and keeps the token in mergeObserver_
// so that resetDBManager can remove it.
void DBManager::observeOtherContexts() {
    const QString storePath = coordinator_->storePath();
    // Called on the saving context's thread: only the plain SaveChanges crosses to the main
    // thread, never the other context's objects.
    mergeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        coredata::ManagedObjectContext::DidSaveNotification, nullptr,
        [this, storePath](const foundation::Notification& notice) {
            // The main context's own saves are not copied: it has them already.
            if (notice.object == mainContext_.load()) {
                return;
            }
            // The changes travel in userInfo. A notice without them, or one for another store file
            // such as one from before a reset into another folder, is ignored.
            const QVariant value =
                notice.userInfo.value(coredata::ManagedObjectContext::ChangesKey);
            const auto changes = value.value<coredata::SaveChanges>();
            if (!value.isValid() || changes.storePath != storePath) {
                return;
            }
            // Only the sender's address crosses to the main queue, and it is only compared there.
            const void* savedBy = notice.object;
            // This runs later on the main queue, when context_ may have been reset or rebuilt; the
            // check skips a missing context and the context that made the save.
            foundation::MainQueue::post([this, savedBy, changes] {
                if (context_ != nullptr && context_.get() != savedBy) {
                    context_->mergeChanges(changes);
                }
            });
        });
}

// Opens the store on the first call. The coordinator stays null while opening fails, so callers
// treat null as no store.
std::shared_ptr<coredata::PersistentStoreCoordinator> DBManager::persistentStoreCoordinator() {
    if (coordinator_ == nullptr) {
        openStore();
    }
    return coordinator_;
}

// The context is made on the first call after the coordinator opens. If it is not usable, it is
// dropped, openError_ is set and null is returned; the next call tries again with the same
// coordinator.
coredata::ManagedObjectContext* DBManager::objectContext() {
    if (context_ == nullptr && persistentStoreCoordinator() != nullptr) {
        auto context = std::make_unique<coredata::ManagedObjectContext>(coordinator_);
        // Its saves are never stuck on a row another context changed: attributes changed here
        // win, the others take the stored values.
        context->setMergePolicy(coredata::ManagedObjectContext::MergePolicy::KeepChanges);
        if (!context->isUsable(&openError_)) {
            qWarning("cannot open the database: %s", qUtf8Printable(openError_.message));
            return nullptr;
        }
        context_ = std::move(context);
        // mainContext_ is what the merge observer compares senders with on the saving thread, so
        // it is set only after context_ holds the context.
        mainContext_ = context_.get();
        // Posted once for each context made here, after context_ is set, so an observer that calls
        // objectContext gets this context.
        foundation::NotificationCenter::defaultCenter().post(StoreDidOpenNotification, this, {});
    }
    return context_.get();
}

// True only after a failed open whose code says the file cannot be read with this model. Other
// failures, such as an unusable context, leave failedStorePath_ empty and give false.
bool DBManager::storeUnreadable() const {
    return !failedStorePath_.isEmpty() && (openError_.code == Error::StoreDamaged ||
                                           openError_.code == Error::StoreNewerThanModel ||
                                           openError_.code == Error::ModelMismatch);
}

// Acts only on the current path: if storeFolder changed after the failure, nothing is moved. The
// -wal and -shm files are passed along with the store. On success the failure record is cleared,
// so the next objectContext call opens or seeds a new file at the same path. The return value is
// whatever keepAside gave, or empty.
QString DBManager::keepStoreAside() {
    if (!storeUnreadable() || failedStorePath_ != storePath()) {
        return {};
    }
    const QString kept = foundation::UnreadableFile::keepAside(
        failedStorePath_, openError_.message, {QStringLiteral("-wal"), QStringLiteral("-shm")});
    if (!kept.isEmpty()) {
        failedStorePath_.clear();
        openError_ = Error{};
    }
    return kept;
}

// The order matters. Writers are told first, while context_ still exists, so their pending changes
// go into this store. The observer is removed next, so no merge is queued for a context about to
// go. Then comes the last save, whose error is dropped, and the teardown.
void DBManager::resetDBManager() {
    // Writers that keep changes for a later save save them into this store, not the next one.
    if (context_ != nullptr) {
        foundation::NotificationCenter::defaultCenter().post(StoreWillCloseNotification, this, {});
    }
    foundation::NotificationCenter::defaultCenter().removeObserver(mergeObserver_);
    mergeObserver_ = 0;
    if (context_ != nullptr) {
        Error ignored;
        context_->save(&ignored);
        context_->reset();
    }
    // Everything built lazily is cleared, including the model and the failure record, so the next
    // objectContext call opens again at storePath(), which may now point to another folder.
    mainContext_ = nullptr;
    context_.reset();
    coordinator_.reset();
    model_.reset();
    failedStorePath_.clear();
}

// Copies only the keys that insertKeys lists for entityName, renamed as the table says, and drops
// all others. An entity not in the table gets no row and returns nullptr, but the context is still
// saved. The save's error is ignored, so a returned row may not be stored. Example:
// ("RecentCallsTable", {PhoneNumber: n, duration: d}) gives a row with phoneNumber = n and nothing
// else.
coredata::ManagedObjectPtr DBManager::insertNewRecodeToTable(const QString& entityName,
                                                             const QVariantMap& recodeInfo) {
    coredata::ManagedObjectContext* context = objectContext();
    if (context == nullptr) {
        return nullptr;
    }
    coredata::ManagedObjectPtr object;
    const auto keys = insertKeys().find(entityName);
    if (keys != insertKeys().end()) {
        object = context->insertNewObject(entityName);
        for (const auto& [key, attribute] : *keys) {
            if (recodeInfo.contains(key)) {
                object->setValue(attribute, recodeInfo.value(key));
            }
        }
    }
    Error ignored;
    context->save(&ignored);
    return object;
}

bool DBManager::findObjectsInEntityWithPredicate(const QString& entityName,
                                                 const coredata::Predicate& predicate,
                                                 std::optional<ObjectList>& results,
                                                 std::optional<Error>& error) {
    // The overload without a sort order.
    return findObjectsInEntityWithPredicate(entityName, predicate, {}, results, error);
}

bool DBManager::findObjectsInEntityWithPredicate(
    const QString& entityName, const coredata::Predicate& predicate,
    const std::vector<coredata::SortDescriptor>& sortDescriptors,
    std::optional<ObjectList>& results, std::optional<Error>& error) {
    // results and error must come in empty. If either is already filled, or the entity name is
    // empty, the call returns false and touches neither.
    if (entityName.isEmpty() || results.has_value() || error.has_value()) {
        return false;
    }
    coredata::ManagedObjectContext* context = objectContext();
    if (context == nullptr) {
        // With no context, the failure that kept the store closed is reported as the error.
        error = openError_;
        return false;
    }
    Error fetchError;
    results = context->executeFetchRequest(
        coredata::FetchRequest{entityName, predicate, sortDescriptors}, &fetchError);
    // A failed fetch leaves results empty and fills error. A successful fetch, even one with no
    // rows, fills results and leaves error empty.
    if (!results) {
        error = fetchError;
    }
    return !error.has_value();
}

// A fetch for callers that can go on without rows. On any failure the list is empty and lastError
// takes the error, replacing any earlier one; on success lastError is left as it was.
DBManager::ObjectList DBManager::fetchOrEmpty(const QString& entityName,
                                              const coredata::Predicate& predicate,
                                              std::optional<Error>& lastError) {
    std::optional<ObjectList> rows;
    std::optional<Error> error;
    if (!findObjectsInEntityWithPredicate(entityName, predicate, rows, error)) {
        lastError = error;
        return {};
    }
    return *rows;
}

// Longer than the head a row of the list shows at any width the window takes, so that the row
// shows the same; short enough that a stranger's text of a megabyte is not written a second time
// (and its last one freed) on every arrival.
constexpr qsizetype kListPreviewLength = 4096;

// Keeps the first 4096 UTF-16 units. If the last unit kept would be the high half of a surrogate
// pair, one fewer is kept: a 5000-unit text with a high surrogate at index 4095 gives 4095 units.
// A text of 4096 units or fewer comes back unchanged.
QString DBManager::listPreviewOf(const QString& text) {
    if (text.size() <= kListPreviewLength)
        return text;
    const bool splitsPair = text.at(kListPreviewLength - 1).isHighSurrogate();
    return text.left(splitsPair ? kListPreviewLength - 1 : kListPreviewLength);
}

QVariant DBManager::listPreviewOf(const QVariant& text) {
    // A null variant stays null, so a cleared LastMessage is not turned into a string.
    return text.isNull() ? text : QVariant(listPreviewOf(text.toString()));
}

// Only text, image and voice messages give a preview. Any other type gives a null string, which
// countMessageOnContact stores as a cleared LastMessage.
QString DBManager::lastMessageText(const MessageTabel& message) {
    switch (message.MessageType()) {
        case ChatMessageTypeText:
            return listPreviewOf(message.MessageText());
        case ChatMessageTypeImage:
            return foundation::Bundle::mainBundle().localizedString("Message_Image");
        case ChatMessageTypeVoice:
            return foundation::Bundle::mainBundle().localizedString("Message_Voice");
        default:
            return {};
    }
}

// Finds the sender's contact row by UserJid, or makes one, then counts the message on it without
// saving. It returns true only when the row already existed. False with error empty means a new
// row was made and contacts is set; false with error set means the fetch or the context failed. A
// null message gives false and sets nothing.
bool DBManager::updateContactsWithMessage(const std::shared_ptr<MessageTabel>& message,
                                          std::shared_ptr<ContactsTable>& contacts,
                                          std::optional<Error>& error) {
    std::optional<ObjectList> rows;
    if (message == nullptr ||
        !findObjectsInEntityWithPredicate(
            ContactsTable::EntityName,
            coredata::Predicate::format("UserJid== %@", {message->UserJid()}), rows, error)) {
        return false;
    }
    const bool existed = !rows->empty();
    if (existed) {
        contacts = std::static_pointer_cast<ContactsTable>(rows->front());
    } else {
        coredata::ManagedObjectContext* context = objectContext();
        if (context == nullptr) {
            error = openError_;
            return false;
        }
        contacts = std::static_pointer_cast<ContactsTable>(
            context->insertNewObject(ContactsTable::EntityName));
        // A new row's number is the part of the JID before '@': "123@host" gives "123", and a JID
        // without '@' is taken whole.
        const QString phoneNumber = message->UserJid().section('@', 0, 0);
        contacts->setUserJid(message->UserJid());
        contacts->setPhoneNumber(phoneNumber);
        contacts->setIsFriends(false);
        contacts->setInBlackList(false);
        contacts->setNewMessageCount(0);
        // The number is shown in full when it is in the address book.
        contacts->setFullDisplayPhone(checkUserInAddressBook(phoneNumber));
    }
    countMessageOnContact(*message, *contacts, foundation::Clock::now());
    return existed;
}

// Each call adds one to the unread count, stamps LastTimeOnline with now rather than the message's
// SendTime, and marks the contact as a recent conversation.
void DBManager::countMessageOnContact(const MessageTabel& message, ContactsTable& contact,
                                      const QDateTime& now) {
    contact.setNewMessageCount(contact.NewMessageCount() + 1);
    contact.setLastTimeOnline(now);
    if (!contact.RecentContacts()) {
        contact.setRecentContacts(true);
    }
    const QString preview = lastMessageText(message);
    // Written by name so that a null preview is stored as a null value, not as an empty string.
    contact.setValue("LastMessage", preview.isNull() ? QVariant() : QVariant(preview));
}

// True only when the fetch succeeds and finds a row; a failure gives false with error set. error
// must come in empty.
bool DBManager::checkUserInContactsWithJid(const QString& jid, std::optional<Error>& error) {
    std::optional<ObjectList> rows;
    return findObjectsInEntityWithPredicate(ContactsTable::EntityName,
                                            coredata::Predicate::format("UserJid== %@", {jid}),
                                            rows, error) &&
           !rows->empty();
}

bool DBManager::checkUserInAddressBook(const QString& phoneNumber) {
    // Only a question: the friendship writer asks it about a new friend, whose row must stay
    // a friend's.
    coredata::ManagedObjectContext* context = objectContext();
    if (context == nullptr || phoneNumber.isEmpty()) {
        return false;
    }
    Error error;
    const auto count = context->countForFetchRequest(
        coredata::FetchRequest{AddressBook::EntityName,
                               coredata::Predicate::format("PhoneNumber == %@", {phoneNumber}),
                               {}},
        &error);
    // A failed count is taken as zero, so an error reads as not in the address book.
    return count.value_or(0) > 0;
}

// Deletes every row that matches the predicate, then saves. A failed fetch in checkObjectInEntity
// yields no rows, so nothing is deleted and true can still come back; only a failed open or a
// failed save reports an error.
bool DBManager::deleteObjectInEntityWithPredicate(const QString& entityName,
                                                  const coredata::Predicate& predicate,
                                                  std::optional<Error>& error) {
    coredata::ManagedObjectContext* context = objectContext();
    if (context == nullptr) {
        error = openError_;
        return false;
    }
    for (const auto& row : checkObjectInEntity(predicate, entityName, context)) {
        context->deleteObject(row);
    }
    Error saveError;
    if (!context->save(&saveError)) {
        error = saveError;
        return false;
    }
    return true;
}

// Deletes the matching messages and saves, without touching any contact's or room's count or
// preview. If the fetch fails, nothing is deleted but the save still runs. The returned error is
// the save's when the save failed, otherwise the fetch's, otherwise empty.
std::optional<DBManager::Error> DBManager::cleanMessageWithPredicate(
    const coredata::Predicate& predicate) {
    std::optional<Error> lastError;
    const ObjectList rows = fetchOrEmpty(MessageTabel::EntityName, predicate, lastError);
    coredata::ManagedObjectContext* context = objectContext();
    if (context == nullptr) {
        return lastError;
    }
    for (const auto& row : rows) {
        context->deleteObject(row);
    }
    Error saveError;
    if (!context->save(&saveError)) {
        lastError = saveError;
    }
    return lastError;
}

// Deletes every message and, in the same save, clears the count and preview of every room and of
// every contact except the system account's row. Those contacts also leave the recent list. Each
// fetch error replaces the one before it, and a save error replaces them all.
std::optional<DBManager::Error> DBManager::cleanAllMessage() {
    std::optional<Error> lastError;
    coredata::ManagedObjectContext* context = objectContext();
    if (context == nullptr) {
        return openError_;
    }
    for (const auto& row : fetchOrEmpty(MessageTabel::EntityName, {}, lastError)) {
        context->deleteObject(row);
    }
    for (const auto& row : fetchOrEmpty(
             ContactsTable::EntityName,
             coredata::Predicate::format("UserJid!=%@", {SystemAccountNumber}), lastError)) {
        auto contact = std::static_pointer_cast<ContactsTable>(row);
        contact->setNewMessageCount(0);
        contact->setValue("LastMessage", QVariant());
        contact->setRecentContacts(false);
    }
    for (const auto& row : fetchOrEmpty(ChatRoomTable::EntityName, {}, lastError)) {
        auto room = std::static_pointer_cast<ChatRoomTable>(row);
        room->setNewMessageCount(0);
        room->setValue("LastMessage", QVariant());
    }
    Error saveError;
    if (!context->save(&saveError)) {
        lastError = saveError;
    }
    return lastError;
}

// Turns every message still Waiting into Failed and saves. Fetch and save errors are dropped, and
// the result is always true. When no message is Waiting, nothing is saved.
bool DBManager::changeMessageStatus() {
    std::optional<Error> ignored;
    const ObjectList rows = fetchOrEmpty(
        MessageTabel::EntityName,
        coredata::Predicate::format("MessageStatus== %@", {ChatMessageStatusWaiting}), ignored);
    if (!rows.empty()) {
        for (const auto& row : rows) {
            std::static_pointer_cast<MessageTabel>(row)->setMessageStatus(ChatMessageStatusFailed);
        }
        if (coredata::ManagedObjectContext* context = objectContext()) {
            Error saveError;
            context->save(&saveError);
        }
    }
    return true;
}

// A null context and a failed fetch both give an empty list, so callers cannot tell either apart
// from finding no match.
DBManager::ObjectList DBManager::checkObjectInEntity(const coredata::Predicate& predicate,
                                                     const QString& entityName,
                                                     coredata::ManagedObjectContext* context) {
    if (context == nullptr) {
        return {};
    }
    Error error;
    auto rows =
        context->executeFetchRequest(coredata::FetchRequest{entityName, predicate, {}}, &error);
    return rows ? std::move(*rows) : ObjectList{};
}
