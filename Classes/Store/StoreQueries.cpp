#include "Classes/Store/StoreQueries.h"

#include <algorithm>

#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestStatus.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/SystemAccount.h"

using coredata::ManagedObjectPtr;
using coredata::ObjectList;
using coredata::Predicate;

namespace {

template <typename Record>
std::optional<Record> recordOf(const ManagedObjectPtr& row) {
    return row ? std::optional<Record>(Record::of(*row)) : std::nullopt;
}

ManagedObjectPtr first(const ObjectList& rows) {
    return rows.empty() ? nullptr : rows.front();
}

}  // namespace

StoreQueries::StoreQueries(DBManager& store) : store_(store) {}

std::unique_ptr<coredata::FetchedResultsController> StoreQueries::liveList(
    const coredata::FetchRequest& request, const QString& sectionKey) const {
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context
               ? std::make_unique<coredata::FetchedResultsController>(*context, request, sectionKey)
               : nullptr;
}

std::unique_ptr<coredata::FetchedResultsController> StoreQueries::callList(bool missedOnly) const {
    coredata::FetchRequest request;
    request.entityName = StoreEntity::RecentCalls;
    if (missedOnly)
        request.predicate =
            Predicate::format("SELF.status == %@", {CallHistoryWriter::NotConnected});
    request.sortDescriptors = {{QStringLiteral("startTime"), false}};
    return liveList(request, QStringLiteral("startTime"));
}

std::shared_ptr<coredata::PersistentStoreCoordinator> StoreQueries::backgroundReads() const {
    return store_.persistentStoreCoordinator();
}

ObjectList StoreQueries::rows(const char* entity, const Predicate& predicate,
                              const std::vector<coredata::SortDescriptor>& sort) const {
    std::optional<ObjectList> found;
    std::optional<DBManager::Error> error;
    store_.findObjectsInEntityWithPredicate(QString::fromLatin1(entity), predicate, sort, found,
                                            error);
    return found.value_or(ObjectList{});
}

const void* StoreQueries::mainContext() const {
    return store_.objectContext();
}

bool StoreQueries::isMainContext(const void* object) const {
    return object != nullptr && object == mainContext();
}

std::optional<ContactRecord> StoreQueries::contact(const QString& jid) const {
    return recordOf<ContactRecord>(contactRow(jid));
}

ManagedObjectPtr StoreQueries::contactRow(const QString& jid) const {
    return first(rows(StoreEntity::Contacts, Predicate::format("UserJid == %@", {jid})));
}

std::optional<ContactRecord> StoreQueries::contactWithNumber(const QString& number) const {
    return recordOf<ContactRecord>(contactRowWithNumber(number));
}

ManagedObjectPtr StoreQueries::contactRowWithNumber(const QString& number) const {
    return first(rows(StoreEntity::Contacts, Predicate::format("PhoneNumber == %@", {number})));
}

ObjectList StoreQueries::friendRows(bool withBlackListed) const {
    const QString system = QString::fromLatin1(SystemAccountNumber);
    if (withBlackListed)
        return rows(StoreEntity::Contacts,
                    Predicate::format("(UserJid != %@) AND (IsFriends == %@)", {system, true}));
    // A row never black-listed holds no value there: "not YES" takes it in.
    return rows(StoreEntity::Contacts,
                Predicate::format("(IsFriends == %@) AND (InBlackList != %@) AND (UserJid != %@)",
                                  {true, true, system}));
}

std::vector<ContactRecord> StoreQueries::blackList() const {
    std::vector<ContactRecord> contacts;
    for (const auto& row :
         rows(StoreEntity::Contacts, Predicate::format("InBlackList == %@", {true})))
        contacts.push_back(ContactRecord::of(*row));
    return contacts;
}

ObjectList StoreQueries::recentConversationRows() const {
    return rows(StoreEntity::Contacts, Predicate::format("RecentContacts == %@", {true}));
}

std::optional<ObjectList> StoreQueries::recentConversationRows(int limit) const {
    coredata::ManagedObjectContext* context = store_.objectContext();
    if (context == nullptr)
        return std::nullopt;
    coredata::FetchRequest request{
        StoreEntity::Contacts, Predicate::format("RecentContacts == %@", {true}), {}};
    request.fetchLimit = limit;
    return context->executeFetchRequest(request, nullptr);
}

ObjectList StoreQueries::fetch(const coredata::FetchRequest& request) const {
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context ? context->executeFetchRequest(request, nullptr).value_or(ObjectList{})
                   : ObjectList{};
}

ObjectList StoreQueries::roomRows() const {
    return rows(StoreEntity::ChatRooms, {});
}

std::optional<MessageRecord> StoreQueries::messageShowingFile(const QString& path, int type) const {
    const ObjectList found =
        rows(StoreEntity::Messages,
             Predicate::format("MessageText == %@ AND MessageType == %@", {path, type}));
    return recordOf<MessageRecord>(found.empty() ? nullptr : found.back());
}

ObjectList StoreQueries::pictureRowsOfChat(const QString& jid) const {
    return rows(StoreEntity::Messages,
                Predicate::format("UserJid == %@ AND FromChatRoom == %@ AND MessageType == %@",
                                  {jid, false, int(ChatMessageTypeImage)}),
                {{QStringLiteral("SendTime"), true}});
}

ObjectList StoreQueries::messagesOldestFirst(const Predicate& conversation) const {
    return fetch({StoreEntity::Messages, conversation, {{QStringLiteral("SendTime"), true}}});
}

ObjectList StoreQueries::messagesNewestFirst(const Predicate& predicate, int limit) const {
    coredata::FetchRequest request{
        StoreEntity::Messages, predicate, {{QStringLiteral("SendTime"), false}}};
    request.fetchLimit = limit;
    return fetch(request);
}

ObjectList StoreQueries::friendRequestRows(bool answered) const {
    return rows(
        StoreEntity::FriendRequests,
        Predicate::format(answered ? "Status > %@" : "Status == %@", {FriendRequestPending}));
}

ManagedObjectPtr StoreQueries::friendRequestRowFrom(const QString& jid) const {
    const ObjectList found =
        rows(StoreEntity::FriendRequests, Predicate::format("RequesterJid == %@", {jid}));
    return found.empty() ? nullptr : found.back();
}

std::vector<PhotoRecord> StoreQueries::photosOf(const QString& jid) const {
    std::vector<PhotoRecord> photos;
    for (const auto& row : rows(StoreEntity::PhotoInfos, Predicate::format("(userJid==%@)", {jid})))
        photos.push_back(PhotoRecord::of(*row));
    return photos;
}
