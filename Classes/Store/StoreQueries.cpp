/*
 * Answers the screens' read-only questions of the store held by DBManager; its only state is a
 * reference to that DBManager. Most queries build a predicate and go through rows(), which uses
 * DBManager's find, or through fetch(), which runs on the main context. Either way the result
 * comes back as read-only rows, which recordOf() copies into records where a screen only reads.
 * Live lists wrap a FetchedResultsController on the main context, and liveListOrEmpty() falls back
 * to a context without a store. Message paging builds keyset conditions through
 * messagesNewestFirst() and reverses the result.
 */
#include "Classes/Store/StoreQueries.h"

#include <algorithm>

#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestStatus.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/SystemAccount.h"

using coredata::ConstObjectList;
using coredata::ConstObjectPtr;
using coredata::ObjectList;
using coredata::Predicate;

namespace {

// A null row gives nullopt; otherwise the record is built from the row by Record::of.
template <typename Record>
std::optional<Record> recordOf(const ConstObjectPtr& row) {
    return row ? std::optional<Record>(Record::of(*row)) : std::nullopt;
}

// An empty list gives null; when several rows match, the store's unsorted order decides which one
// comes first.
ConstObjectPtr first(const ConstObjectList& rows) {
    return rows.empty() ? nullptr : rows.front();
}

}  // namespace

StoreQueries::StoreQueries(DBManager& store) : store_(store) {}

// A null objectContext() (no store could be opened) yields a null controller; the controller is
// built but not fetched here.
std::unique_ptr<coredata::FetchedResultsController> StoreQueries::liveList(
    const coredata::FetchRequest& request, const QString& sectionKey) const {
    coredata::ManagedObjectContext* context = store_.objectContext();
    return context
               ? std::make_unique<coredata::FetchedResultsController>(*context, request, sectionKey)
               : nullptr;
}

// Callers always get a controller: without a store it sits on contextWithoutStore(), so fetching
// it lists nothing instead of dereferencing null.
std::unique_ptr<coredata::FetchedResultsController> StoreQueries::liveListOrEmpty(
    const coredata::FetchRequest& request, const QString& sectionKey) const {
    if (auto list = liveList(request, sectionKey))
        return list;
    return std::make_unique<coredata::FetchedResultsController>(store_.contextWithoutStore(),
                                                                request, sectionKey);
}

std::unique_ptr<coredata::FetchedResultsController> StoreQueries::friendList(int limit) const {
    coredata::FetchRequest request{
        StoreEntity::Contacts,
        // A row never black-listed holds no value there: "not YES" takes it in.
        Predicate::format("InBlackList !=%@ AND IsFriends ==%@", {true, true}),
        {{QStringLiteral("sectionIndex"), true}, {QStringLiteral("NickName"), true}}};
    // A fetchLimit of 0 fetches every friend.
    request.fetchLimit = limit;
    return liveListOrEmpty(request);
}

std::unique_ptr<coredata::FetchedResultsController> StoreQueries::addressBookList() const {
    return liveListOrEmpty(coredata::FetchRequest{StoreEntity::AddressBookNumbers,
                                                  {},
                                                  {{QStringLiteral("sectionIndex"), true},
                                                   {QStringLiteral("Name"), true},
                                                   {QStringLiteral("RegisterStatus"), true}}},
                           QStringLiteral("sectionIndex"));
}

// Uses liveList(), not liveListOrEmpty(), so callers get null when no store can be opened.
std::unique_ptr<coredata::FetchedResultsController> StoreQueries::callList(bool missedOnly) const {
    coredata::FetchRequest request;
    request.entityName = StoreEntity::RecentCalls;
    if (missedOnly)
        request.predicate =
            Predicate::format("SELF.status == %@", {CallHistoryWriter::NotConnected});
    request.sortDescriptors = {{QStringLiteral("startTime"), false}};
    return liveList(request, QStringLiteral("startTime"));
}

BackgroundReads StoreQueries::backgroundReads() const {
    return BackgroundReads(store_.persistentStoreCoordinator());
}

// Fetch errors are dropped: an unset `found` becomes an empty list, so a failed find and a find
// with no match look the same to the caller.
ConstObjectList StoreQueries::rows(const char* entity, const Predicate& predicate,
                                   const std::vector<coredata::SortDescriptor>& sort) const {
    std::optional<ObjectList> found;
    std::optional<DBManager::Error> error;
    store_.findObjectsInEntityWithPredicate(QString::fromLatin1(entity), predicate, sort, found,
                                            error);
    return readOnly(found.value_or(ObjectList{}));
}

const void* StoreQueries::mainContext() const {
    return store_.objectContext();
}

// A null sender never matches, even when mainContext() is itself null because no store opened.
bool StoreQueries::isMainContext(const void* object) const {
    return object != nullptr && object == mainContext();
}

std::optional<ContactRecord> StoreQueries::contact(const QString& jid) const {
    return recordOf<ContactRecord>(contactRow(jid));
}

ConstObjectPtr StoreQueries::contactRow(const QString& jid) const {
    return first(rows(StoreEntity::Contacts, Predicate::format("UserJid == %@", {jid})));
}

std::optional<ContactRecord> StoreQueries::contactWithNumber(const QString& number) const {
    return recordOf<ContactRecord>(contactRowWithNumber(number));
}

ConstObjectPtr StoreQueries::contactRowWithNumber(const QString& number) const {
    return first(rows(StoreEntity::Contacts, Predicate::format("PhoneNumber == %@", {number})));
}

ConstObjectList StoreQueries::friendRows(bool withBlackListed) const {
    // The system account is left out by comparing each UserJid with SystemAccountNumber.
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

ConstObjectList StoreQueries::recentConversationRows() const {
    return rows(StoreEntity::Contacts, Predicate::format("RecentContacts == %@", {true}));
}

// Returns nullopt both when no store is open and when the fetch fails, which lets callers tell
// these cases apart from an empty answer.
std::optional<ConstObjectList> StoreQueries::recentConversationRows(int limit) const {
    coredata::ManagedObjectContext* context = store_.objectContext();
    if (context == nullptr)
        return std::nullopt;
    coredata::FetchRequest request{
        StoreEntity::Contacts, Predicate::format("RecentContacts == %@", {true}), {}};
    request.fetchLimit = limit;
    const auto found = context->executeFetchRequest(request, nullptr);
    return found ? std::optional(readOnly(*found)) : std::nullopt;
}

ConstObjectList StoreQueries::fetch(const coredata::FetchRequest& request) const {
    coredata::ManagedObjectContext* context = store_.objectContext();
    // Both a missing context and a failed fetch give an empty list.
    return context ? readOnly(context->executeFetchRequest(request, nullptr).value_or(ObjectList{}))
                   : ConstObjectList{};
}

ConstObjectList StoreQueries::roomRows() const {
    return rows(StoreEntity::ChatRooms, {});
}

// Nothing is sorted, so "last" means the last matching row in store order.
std::optional<MessageRecord> StoreQueries::messageShowingFile(const QString& path, int type) const {
    const ConstObjectList found =
        rows(StoreEntity::Messages,
             Predicate::format("MessageText == %@ AND MessageType == %@", {path, type}));
    return recordOf<MessageRecord>(found.empty() ? nullptr : found.back());
}

ConstObjectList StoreQueries::pictureRowsOfChat(const QString& jid) const {
    return rows(StoreEntity::Messages,
                Predicate::format("UserJid == %@ AND FromChatRoom == %@ AND MessageType == %@",
                                  {jid, false, int(ChatMessageTypeImage)}),
                {{QStringLiteral("SendTime"), true}});
}

ConstObjectList StoreQueries::messagesOldestFirst(const Predicate& conversation) const {
    return fetch({StoreEntity::Messages, conversation, {{QStringLiteral("SendTime"), true}}});
}

Predicate StoreQueries::conversationWith(const QString& userJid) {
    return Predicate::format("UserJid == %@ AND FromChatRoom == %@", {userJid, false});
}

Predicate StoreQueries::roomConversation(const QString& roomJid) {
    return Predicate::format("RoomJid == %@ AND FromChatRoom == %@", {roomJid, true});
}

// There are three cases. With no start, it takes the newest `limit` rows. With a dated start, it
// takes rows older than the start time, or with the same time and a smaller objectID, and then
// tops the page up with undated rows. With an undated start, it takes only undated rows with a
// smaller objectID. For example, with limit 20 and 15 dated hits, it asks for 5 undated rows and
// appends them after the dated ones, since they are older; reversing the result puts them first.
ConstObjectList StoreQueries::messagesBefore(const Predicate& conversation,
                                             const std::optional<PageStart>& start,
                                             int limit) const {
    ConstObjectList newestFirst;
    if (!start) {
        newestFirst = messagesNewestFirst(conversation, {}, {}, limit);
    } else if (start->sendTime.isValid()) {
        // The range on SendTime lets the index seek to the start instead of walking down to it.
        newestFirst =
            messagesNewestFirst(conversation, "SendTime <= %@ AND (SendTime < %@ OR objectID < %@)",
                                {start->sendTime, start->sendTime, start->objectID}, limit);
        // Undated messages sort before every dated one.
        if (int(newestFirst.size()) < limit) {
            // Asks only for the shortfall, so the page never exceeds `limit`.
            const ConstObjectList undated = messagesNewestFirst(conversation, "SendTime == nil", {},
                                                                limit - int(newestFirst.size()));
            newestFirst.insert(newestFirst.end(), undated.begin(), undated.end());
        }
    } else {
        newestFirst = messagesNewestFirst(conversation, "SendTime == nil AND objectID < %@",
                                          {start->objectID}, limit);
    }
    // Reversal turns the newest-first list into the oldest-first page the caller expects.
    return ConstObjectList(newestFirst.rbegin(), newestFirst.rend());
}

ConstObjectList StoreQueries::messagesNewestFirst(const Predicate& conversation,
                                                  const QString& condition,
                                                  const QVariantList& arguments, int limit) const {
    // An empty condition leaves `conversation` as it is, and an empty conversation uses the
    // condition alone. Otherwise both are parenthesised and joined with AND, and the arguments are
    // concatenated in placeholder order. For example, conversationWith("a") with "SendTime == nil
    // AND objectID < %@" and {42} gives the arguments {a, false, 42}.
    Predicate predicate = conversation;
    if (!condition.isEmpty()) {
        predicate =
            conversation.isEmpty()
                ? Predicate::format(condition, arguments)
                : Predicate::format("(" + conversation.formatText() + ") AND (" + condition + ")",
                                    conversation.arguments() + arguments);
    }
    coredata::FetchRequest request{
        StoreEntity::Messages, predicate, {{QStringLiteral("SendTime"), false}}};
    request.fetchLimit = limit;
    return fetch(request);
}

// Answered requests are the ones whose Status is numerically above FriendRequestPending; waiting
// ones equal it.
ConstObjectList StoreQueries::friendRequestRows(bool answered) const {
    return rows(
        StoreEntity::FriendRequests,
        Predicate::format(answered ? "Status > %@" : "Status == %@", {FriendRequestPending}));
}

// The last match in store order is taken, so a repeated request from the same jid returns its
// latest stored row.
ConstObjectPtr StoreQueries::friendRequestRowFrom(const QString& jid) const {
    const ConstObjectList found =
        rows(StoreEntity::FriendRequests, Predicate::format("RequesterJid == %@", {jid}));
    return found.empty() ? nullptr : found.back();
}

// Each photo row is copied into a PhotoRecord, keeping the order in which the store returned them.
std::vector<PhotoRecord> StoreQueries::photosOf(const QString& jid) const {
    std::vector<PhotoRecord> photos;
    for (const auto& row : rows(StoreEntity::PhotoInfos, Predicate::format("(userJid==%@)", {jid})))
        photos.push_back(PhotoRecord::of(*row));
    return photos;
}
