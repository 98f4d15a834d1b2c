/*
 * Keeps contacts, friend requests, blacklist marks and album rows in the local store in step with
 * the roster events, profile answers, photo downloads and number answers the core posts. The
 * constructor binds four notifications to handlers, and handlerRosterRecv dispatches roster events
 * by their type. Handlers edit DBManager's shared context through this file's fetch, insert,
 * remove and save helpers, commit, and then post notifications. Profile queries for rows just
 * created are sent after the commit. curentView_ records which screen last asked about a number,
 * for queryUserResult and onFriendAdded. pendingConversation_ holds the system-account row that
 * changeRequestCounter touched until tellConversationList posts it.
 */
#include "Classes/Store/RosterWriter.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "Classes/Store/AddressBook.h"
#include "Classes/Store/AddressBookRegisterStatus.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/FriendRequestStatus.h"
#include "Classes/Store/FriendRequestTable.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/ProfileNotice.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Store/PhotoInfoTable.h"
#include "Classes/Support/PinyinFirstLetter.h"
#include "Classes/Bridges/RosterRecvHandler.h"
#include "Classes/Support/NetworkStatus.h"
#include "Classes/Support/SessionState.h"
#include "Classes/Support/SystemAccount.h"
#include "core/IXmppClient.h"
#include "core/PresenceStatus.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

using coredata::Predicate;

namespace {

// Passed unchanged as the last argument of the client's AddFriend call.
constexpr int kAddFriendMode = 1;
using foundation::localized;

DBManager& db() {
    return DBManager::sharedDBManager();
}

// The matching rows; none when the fetch fails (`ok` then false).
template <class Entity>
std::vector<std::shared_ptr<Entity>> fetch(const Predicate& predicate, bool* ok = nullptr) {
    // `ok` reports what the database call returned. Without it, a failed fetch and an empty match
    // look the same to the caller: an empty vector.
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    const bool fetched =
        db().findObjectsInEntityWithPredicate(Entity::EntityName, predicate, rows, error);
    if (ok != nullptr)
        *ok = fetched;
    std::vector<std::shared_ptr<Entity>> typed;
    for (const auto& row : rows.value_or(coredata::ObjectList{}))
        typed.push_back(std::static_pointer_cast<Entity>(row));
    return typed;
}

template <class Entity>
std::shared_ptr<Entity> insert() {
    coredata::ManagedObjectContext* context = db().objectContext();
    // Returns null when there is no context; callers then give up on the event.
    return context ? std::static_pointer_cast<Entity>(context->insertNewObject(Entity::EntityName))
                   : nullptr;
}

void remove(const coredata::ManagedObjectPtr& row) {
    if (auto* context = db().objectContext())
        context->deleteObject(row);
}

// Tells the window what was stored or answered.
void post(const char* name, const QVariantMap& info = {}) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, info);
}

// Commits the shared context and discards the error detail. Returns false when there is no
// context.
bool save() {
    coredata::ManagedObjectContext* context = db().objectContext();
    coredata::Error ignored;
    return context != nullptr && context->save(&ignored);
}

// Returns every row with that jid, and there can be more than one; onRoster keeps the first and
// deletes the rest.
std::vector<std::shared_ptr<ContactsTable>> contactsOf(const QString& jid) {
    return fetch<ContactsTable>(Predicate::format("UserJid==%@", {jid}));
}

QString phoneNumberOf(const QString& jid) {
    // Example: "123@host/res" gives "123". A jid without '@' is returned whole.
    return jid.section(QLatin1Char('@'), 0, 0);
}

// A value of the event's dictionary, or none when it is absent or empty.
QVariant textOrNone(const QVariantMap& info, const char* key) {
    // An empty value becomes a null QVariant, so setValue clears the attribute instead of storing
    // "".
    const QString text = info.value(QString::fromUtf8(key)).toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Gives the address-book rows of `number` whose status is `from` the status `to` (not saved).
void changeAddressBookStatus(const QString& number, int from, int to) {
    // Only rows still in status `from` change, so calling this again with the same arguments does
    // nothing more.
    for (const auto& entry : fetch<AddressBook>(
             Predicate::format("(PhoneNumber==%@)AND(RegisterStatus==%@)", {number, from})))
        entry->setRegisterStatus(to);
}

// The section of alphabetical lists a name files under.
QVariant sectionIndexOf(const QString& name) {
    // The first character goes through PinyinFirstLetter and is upper-cased. An empty name gives a
    // null index.
    if (name.isEmpty())
        return {};
    return QString(QChar(PinyinFirstLetter(name.at(0).unicode()))).toUpper();
}

}  // namespace

RosterWriter::RosterWriter(IXmppClient& client, const SessionState& session)
    : client_(client), session_(session) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Each handler is registered with `this` as the owner, which the destructor uses to remove all
    // four at once.
    center.observe(HandlerRosterRecvNotification, this, &RosterWriter::handlerRosterRecv);
    center.observe(UpdateRosterInfoNotification, this, &RosterWriter::handlerUserInfo);
    center.observe(UploadUserAvatatrNotification, this, &RosterWriter::handlerUserPhotoRecv);
    center.observe(QueryUserResultNotfication, this, &RosterWriter::queryUserResult);
}

RosterWriter::~RosterWriter() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

bool RosterWriter::isOwnJid(const QString& jid) const {
    // Only the number part is compared. An empty own number never matches.
    const QString self = session_.selfPhoneNumber();
    return !self.isEmpty() && phoneNumberOf(jid) == self;
}

bool RosterWriter::showsFullNumber(const QString& phoneNumber) {
    // True for numbers the user typed to add a friend in this session, or numbers found in the
    // address book.
    return inputFullPhoneNumberUser_.contains(phoneNumber) ||
           db().checkUserInAddressBook(phoneNumber);
}

coredata::ConstObjectPtr RosterWriter::addStranger(const QString& jid) {
    // An existing row, the first of any duplicates, is returned unchanged. A new non-friend row is
    // committed at once, and if that commit fails it is deleted and null is returned.
    if (jid.isEmpty())
        return nullptr;
    if (const auto rows = contactsOf(jid); !rows.empty())
        return rows.front();
    auto contact = insert<ContactsTable>();
    if (!contact)
        return nullptr;
    contact->setUserJid(jid);
    contact->setPhoneNumber(phoneNumberOf(jid));
    contact->setIsFriends(false);
    contact->setFullDisplayPhone(showsFullNumber(phoneNumberOf(jid)));
    if (!save()) {
        remove(contact);
        return nullptr;
    }
    return contact;
}

void RosterWriter::takenOffBlackList(const QString& jid) {
    // Rows kept only for the blacklist are deleted. Friends and recent conversations keep their
    // row with the mark cleared.
    for (const auto& contact : contactsOf(jid)) {
        if (!contact->InBlackList())
            continue;
        if (contact->IsFriends() || contact->RecentContacts())
            contact->setInBlackList(false);
        else
            remove(contact);
    }
    save();
}

QString RosterWriter::jidOf(const QString& phoneNumber) const {
    // Example: "123" with the domain "host" gives "123@host".
    return phoneNumber + QLatin1Char('@') + session_.serverName();
}

void RosterWriter::queryUserInfo(const QString& jid) {
    client_.QueryUserInfo(jid.toUtf8().constData());
}

// Roster events.

void RosterWriter::handlerRosterRecv(const QVariantMap& info) {
    switch (info.value(NoteKey::NotifType).toInt()) {
        case RosterRecvHandler::Roster:
            onRoster(info);
            break;
        case RosterRecvHandler::FriendRequest:
            onFriendRequest(info);
            break;
        case RosterRecvHandler::Presence:
            onPresence(info);
            break;
        case RosterRecvHandler::FriendAdded:
            onFriendAdded(info);
            break;
        case RosterRecvHandler::AddFriendFailed:
            onAddFriendFailed();
            break;
        case RosterRecvHandler::FriendRemoved:
            onFriendRemoved(info);
            break;
        case RosterRecvHandler::BlackList:
            onBlackList(info);
            break;
        default:
            break;
    }
}

void RosterWriter::onRoster(const QVariantMap& info) {
    // Every friend except the system account is unmarked first, and each listed jid is marked
    // again. Friends missing from the list therefore end as non-friends.
    for (const auto& contact : fetch<ContactsTable>(Predicate::format(
             "(IsFriends== %@)AND(UserJid!=%@)", {true, QString::fromUtf8(SystemAccountNumber)})))
        contact->setIsFriends(false);
    QStringList profilesWanted;
    for (const QString& jid : info.value(NoteKey::jid).toStringList()) {
        if (jid.isEmpty())
            continue;
        const auto rows = contactsOf(jid);
        if (rows.empty()) {
            auto contact = insert<ContactsTable>();
            // A failed insert ends the event before save and before any query.
            if (!contact)
                return;
            contact->setUserJid(jid);
            contact->setPhoneNumber(phoneNumberOf(jid));
            contact->setIsFriends(true);
            profilesWanted.append(jid);
            continue;
        }
        rows.front()->setIsFriends(true);
        // Duplicate rows for one jid are reduced to the first row.
        for (size_t i = 1; i < rows.size(); ++i)
            remove(rows[i]);
        // Known contacts whose profile has not yet been stored are queried too. All queries go out
        // after the commit.
        if (!rows.front()->UserInfoStatus())
            profilesWanted.append(jid);
    }
    save();
    for (const QString& jid : profilesWanted)
        queryUserInfo(jid);
}

void RosterWriter::onFriendRequest(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::jid).toString();
    bool fetched = false;
    const auto requests =
        fetch<FriendRequestTable>(Predicate::format("RequesterJid== %@", {jid}), &fetched);
    // When the fetch fails, the request is dropped and nothing is written.
    if (!fetched)
        return;
    // The last matching row is reused, so a user who asks again does not add a second row.
    std::shared_ptr<FriendRequestTable> request = requests.empty() ? nullptr : requests.back();
    const bool alreadyOpen = request && request->Status() == FriendRequestPending;
    if (!request) {
        request = insert<FriendRequestTable>();
        if (!request)
            return;
        request->setRequesterJid(jid);
    }
    request->setValue("NickName", textOrNone(info, NoteKey::Nickname));
    request->setValue("RequestMsg", textOrNone(info, NoteKey::Msg));
    request->setStatus(FriendRequestPending);
    // A request that was already pending only gets its nickname and message refreshed. It is
    // neither counted again nor announced.
    if (alreadyOpen) {
        save();
        return;
    }
    // A new request, or a reopened accepted or refused one, raises the system account's counter
    // and is announced.
    changeRequestCounter(+1);
    save();
    tellConversationList();
    post(FriendRequestStoredNotification, {{NoteKey::jid, jid}});
}

void RosterWriter::tellConversationList() {
    // Posts the pending row at most once and then clears it; with nothing pending it posts
    // nothing.
    if (pendingConversation_)
        post(ConversationStoredNotification,
             {{NoteKey::MessageBody,
               QVariant::fromValue<coredata::ConstObjectPtr>(std::move(pendingConversation_))}});
    pendingConversation_.reset();
}

void RosterWriter::tellUnreadCountChanged() {
    post(UnreadCountChangedNotification);
}

// The system account's unread count holds one for each open request; its last message says how
// many there are. A first request finds no row yet: it is made.
void RosterWriter::changeRequestCounter(int delta) {
    const auto rows = contactsOf(QString::fromUtf8(SystemAccountNumber));
    std::shared_ptr<ContactsTable> system = rows.empty() ? nullptr : rows.front();
    // A decrease with no system row does nothing; an increase creates that row.
    if (!system) {
        if (delta < 0 || !(system = insert<ContactsTable>()))
            return;
        system->setUserJid(QString::fromUtf8(SystemAccountNumber));
        system->setPhoneNumber(QString::fromUtf8(SystemAccountNumber));
        system->setIsFriends(false);
        system->setInBlackList(false);
    }
    // The count is clamped at 0. Example: a count of 2 with delta -3 gives 0 and a null
    // LastMessage; a count of 1 with delta +1 gives "2" followed by the localized suffix. Nothing
    // is saved here.
    const qint64 count = std::max<qint64>(0, system->NewMessageCount() + delta);
    system->setNewMessageCount(count);
    if (delta > 0)
        system->setLastTimeOnline(foundation::Clock::now());
    system->setRecentContacts(true);
    system->setValue("LastMessage", count < 1 ? QVariant()
                                              : QVariant(QString::number(count) +
                                                         localized("FriendsRquestTotal")));
    pendingConversation_ = system;
}

void RosterWriter::onPresence(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::jid).toString();
    const auto rows = contactsOf(jid);
    // An unknown jid is ignored entirely, and nothing is posted for it.
    if (rows.empty())
        return;
    const auto& contact = rows.front();
    const int status = info.value(NoteKey::Status).toInt();
    // Available and chat mark the contact online and store the device details. Unavailable marks
    // it offline and stamps the time. Any other status changes no field but is still saved and
    // posted.
    if (status == PresenceAvailable || status == PresenceChat) {
        contact->setOnlineStatus(1);
        contact->setValue("TerminalModel", textOrNone(info, NoteKey::Model));
        contact->setSystemStype(info.value(NoteKey::SystemType).toInt());
        contact->setValue("curVersion", textOrNone(info, NoteKey::CurrentVersion));
    } else if (status == PresenceUnavailable) {
        contact->setOnlineStatus(0);
        contact->setLastTimeOnline(foundation::Clock::now());
    }
    save();
    foundation::NotificationCenter::defaultCenter().post(
        ChatStatusStoredNotification, nullptr,
        {{NoteKey::StatusMode, RosterWriter::PeerPresenceStatusMode},
         {NoteKey::Jid, jid},
         {NoteKey::Status, status}});
}

void RosterWriter::onFriendAdded(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::jid).toString();
    const QString number = phoneNumberOf(jid);
    const auto rows = contactsOf(jid);
    std::shared_ptr<ContactsTable> contact = rows.empty() ? nullptr : rows.front();
    // Only a row created here triggers a profile query, sent after the commit.
    const bool profileWanted = !contact;
    if (!contact) {
        if (!(contact = insert<ContactsTable>()))
            return;
        contact->setUserJid(jid);
        contact->setPhoneNumber(number);
    }
    contact->setIsFriends(true);
    // Friends see each other's number, whichever of them asked.
    contact->setFullDisplayPhone(true);
    // Address-book rows in any of the three earlier states become friend rows.
    for (const int before : {AddressBookNotAsked, AddressBookNotRegistered, AddressBookRegistered})
        changeAddressBookStatus(number, before, AddressBookFriend);

    bool fetched = false;
    const auto requests = fetch<FriendRequestTable>(
        Predicate::format("(RequesterJid==%@) AND (Status <= %@)", {jid, FriendRequestAccepted}),
        &fetched);
    // The last request the predicate matches is marked accepted; only a pending one lowers the
    // counter. When the fetch succeeded and matched nothing, a row marked as added without a
    // request is created, with the contact's nickname.
    bool counterChanged = false;
    if (fetched && !requests.empty()) {
        const auto& request = requests.back();
        // Only a request still open is counted; a refused one no longer is.
        counterChanged = request->Status() == FriendRequestPending;
        request->setStatus(FriendRequestAccepted);
        if (counterChanged)
            changeRequestCounter(-1);
    } else if (fetched) {
        auto request = insert<FriendRequestTable>();
        if (request) {
            request->setRequesterJid(jid);
            request->setValue("NickName", contact->value("NickName"));
            request->setStatus(FriendRequestAddedWithoutRequest);
        }
    }
    save();
    if (profileWanted)
        queryUserInfo(jid);
    if (counterChanged) {
        tellConversationList();
        tellUnreadCountChanged();
    }
    // The answer carries curentView_, the screen that last asked about a number.
    post(FriendshipStoredNotification, {{NoteKey::jid, jid}, {NoteKey::Asker, curentView_}});
}

void RosterWriter::onAddFriendFailed() {
    post(FriendRequestFailedNotification);
}

void RosterWriter::onFriendRemoved(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::jid).toString();
    const QString number = phoneNumberOf(jid);
    // Before its rows go: a chat with the user on screen closes.
    post(FriendshipEndedNotification, {{NoteKey::jid, jid}});
    const auto rows = contactsOf(jid);
    std::shared_ptr<ContactsTable> contact = rows.empty() ? nullptr : rows.front();
    // The contact row, its one-to-one messages (matched by UserJid) and all of the user's requests
    // are deleted in one commit.
    if (contact)
        remove(contact);
    for (const auto& message : fetch<MessageTabel>(Predicate::format("UserJid==%@", {jid})))
        remove(message);
    changeAddressBookStatus(number, AddressBookFriend, AddressBookRegistered);
    int openRequests = 0;
    for (const auto& request :
         fetch<FriendRequestTable>(Predicate::format("RequesterJid==%@", {jid}))) {
        // Each pending request that goes lowers the system account's counter by one.
        openRequests += request->Status() == FriendRequestPending ? 1 : 0;
        remove(request);
    }
    if (openRequests > 0)
        changeRequestCounter(-openRequests);
    save();
    // The deleted row is still held, so it can be posted to the conversation list as removed.
    if (contact && contact->RecentContacts())
        post(ConversationStoredNotification,
             {{NoteKey::MessageBody, QVariant::fromValue<coredata::ConstObjectPtr>(contact)},
              {NoteKey::Removed, true}});
    if (openRequests > 0)
        tellConversationList();
    if ((contact && contact->NewMessageCount() > 0) || openRequests > 0)
        tellUnreadCountChanged();
}

// Users no longer on the list lose the mark as on an empty list: friends keep their row, rows
// kept only for the list go, and conversations stay.
void RosterWriter::onBlackList(const QVariantMap& info) {
    QSet<QString> listed;
    // A count below 1 means an empty list, even when jids are present, so every current mark is
    // cleared.
    if (info.value(NoteKey::count).toInt() >= 1) {
        for (const QString& jid : info.value(NoteKey::jids).toStringList())
            if (!jid.isEmpty())
                listed.insert(jid);
    }
    for (const auto& contact :
         fetch<ContactsTable>(Predicate::format("InBlackList== %@", {true}))) {
        if (listed.contains(contact->UserJid()))
            continue;
        if (contact->IsFriends() || contact->RecentContacts())
            contact->setInBlackList(false);
        else
            remove(contact);
    }
    QStringList profilesWanted;
    // Listed users with a row only get the mark. New rows show the full number, and their profiles
    // are queried after the commit.
    for (const QString& jid : info.value(NoteKey::jids).toStringList()) {
        if (!listed.contains(jid))
            continue;
        const auto rows = contactsOf(jid);
        if (!rows.empty()) {
            rows.front()->setInBlackList(true);
            continue;
        }
        auto contact = insert<ContactsTable>();
        // A failed insert ends the event before save and before any query.
        if (!contact)
            return;
        contact->setUserJid(jid);
        contact->setPhoneNumber(phoneNumberOf(jid));
        contact->setInBlackList(true);
        contact->setIsFriends(false);
        contact->setFullDisplayPhone(true);
        profilesWanted.append(jid);
    }
    save();
    for (const QString& jid : profilesWanted)
        queryUserInfo(jid);
}

// Profiles and albums.

void RosterWriter::handlerUserInfo(const QVariantMap& info) {
    // A failed answer is posted only as an own-profile failure, even when it was about someone
    // else.
    if (!info.value(NoteKey::Result).toBool()) {
        post(OwnProfileStoredNotification, {{NoteKey::Result, false}});
        return;
    }
    const QString jid = info.value(NoteKey::userjid).toString();
    if (jid.isEmpty())
        return;
    // The own profile goes to a property-list file, other users go to their contact row, and the
    // album is stored in both cases.
    const bool own = isOwnJid(jid);
    if (own)
        writeOwnProfile(info);
    else
        writeOtherProfile(info, jid);
    writeAlbum(info, jid);
    save();
    if (own)
        post(OwnProfileStoredNotification,
             {{NoteKey::Result, true}, {NoteKey::NickName, info.value(NoteKey::NickName)}});
}

void RosterWriter::writeOtherProfile(const QVariantMap& info, const QString& jid) {
    const QString area = ProfileNotice::area(info);
    // An empty area clears City, and an empty nickname clears the section index.
    const QVariant city = area.isEmpty() ? QVariant() : QVariant(area);
    const QString nickname = info.value(NoteKey::NickName).toString();
    const auto rows = contactsOf(jid);
    std::shared_ptr<ContactsTable> contact = rows.empty() ? nullptr : rows.front();
    if (!contact) {
        // A new row shows the full number only when the address book holds that number.
        if (!(contact = insert<ContactsTable>()))
            return;
        contact->setUserJid(jid);
        contact->setPhoneNumber(phoneNumberOf(jid));
        contact->setNewMessageCount(0);
        contact->setFullDisplayPhone(db().checkUserInAddressBook(phoneNumberOf(jid)));
    }
    contact->setValue("Icon_URL", textOrNone(info, NoteKey::IconPath));
    contact->setValue("Sex", textOrNone(info, NoteKey::Sex));
    contact->setValue("Brithday", textOrNone(info, NoteKey::Brithday));
    contact->setValue("City", city);
    contact->setValue("Signature", textOrNone(info, NoteKey::Signature));
    contact->setValue("NickName", textOrNone(info, NoteKey::NickName));
    contact->setValue("sectionIndex", sectionIndexOf(nickname));
    contact->setUserInfoStatus(true);
    // CreateTime is set to now on every profile answer, not only when the row is created.
    contact->setCreateTime(foundation::Clock::now());
}

void RosterWriter::writeOwnProfile(const QVariantMap& info) {
    // Only the own number and the non-empty fields are written to UserInfo.plist in the documents
    // folder.
    QVariantMap user{{QStringLiteral("PhoneNumber"), session_.selfPhoneNumber()}};
    for (const char* key :
         {NoteKey::IconPath, NoteKey::NickName, NoteKey::Signature, NoteKey::Sex, NoteKey::Brithday,
          NoteKey::Province, NoteKey::City, NoteKey::PhotoHash}) {
        const QVariant value = textOrNone(info, key);
        if (value.isValid())
            user.insert(QString::fromUtf8(key), value);
    }
    foundation::PropertyList::writeFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"),
                                        user);
}

// The album as the profile lists it: each entry's row gets its place (0 for the profile
// picture), new entries get rows, and rows of photos no longer listed go.
void RosterWriter::writeAlbum(const QVariantMap& info, const QString& jid) {
    auto rows = fetch<PhotoInfoTable>(Predicate::format("userJid==%@", {jid}));
    for (const ProfileNotice::AlbumEntry& entry : ProfileNotice::albumEntries(info)) {
        // Matched rows are taken out of the working list, so what remains afterwards is the photos
        // no longer listed.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& photo) {
            return photo->photoHash() == entry.hash;
        });
        if (row != rows.end()) {
            (*row)->setPhotoIndex(entry.index);
            rows.erase(row);
            continue;
        }
        auto photo = insert<PhotoInfoTable>();
        // A failed insert returns before any stale row is deleted.
        if (!photo)
            return;
        photo->setUserJid(jid);
        photo->setPhotoHash(entry.hash);
        photo->setPhotoIndex(entry.index);
        photo->setPhotoFileSize(entry.fileSize);
    }
    for (const auto& row : rows)
        remove(row);
}

void RosterWriter::handlerUserPhotoRecv(const QVariantMap& info) {
    // Only finished downloads with both a hash and a local path are stored.
    if (info.value(NoteKey::UploadResult).toInt() != PhotoDownloaded)
        return;
    const QString hash = info.value(NoteKey::photoHash).toString();
    const QString path = info.value(NoteKey::localPath).toString();
    if (hash.isEmpty() || path.isEmpty())
        return;
    const bool full = info.value(NoteKey::isHDImage).toBool();
    const char* attribute = full ? "photoPathHD" : "photoPath";
    // A full picture is the file its hash names, whoever's album holds it; a preview is its
    // owner's own and goes to that owner's row only.
    QString owner = info.value(NoteKey::jid).toString().section(QLatin1Char('/'), 0, 0);
    if (owner.isEmpty())  // an answer without a sender is about the own album
        owner = jidOf(session_.selfPhoneNumber());
    auto rows = fetch<PhotoInfoTable>(
        full ? Predicate::format("(photoHash==%@)", {hash})
             : Predicate::format("(photoHash==%@)AND(userJid==%@)", {hash, owner}));
    // With no matching row, one is created for the owner so the downloaded path is not lost.
    if (rows.empty()) {
        auto photo = insert<PhotoInfoTable>();
        if (!photo)
            return;
        photo->setUserJid(owner);
        photo->setPhotoHash(hash);
        rows.push_back(photo);
    }
    for (const auto& row : rows)
        row->setValue(attribute, path);
    save();
}

// Number queries.

void RosterWriter::queryUserIsRegist(const QString& phoneNumber, int requestFrom) {
    // curentView_ is set before the query, so the answer is routed to this screen.
    curentView_ = requestFrom;
    post(NumberAskedNotification, {{NoteKey::Asker, requestFrom}});
    if (client_.QueryRegistered(phoneNumber.toUtf8().constData()) == ResultNotConnected)
        post(NotConnectedNotification);
}

// What the answer brings is stored for the screen that asked (the search bar's number becomes a
// contact, the add-friend screens' one is recorded as asked for), then the answer is posted.
void RosterWriter::queryUserResult(const QVariantMap& info) {
    // While offline, the answer is dropped and only a not-connected notice is posted.
    if (session_.networkStatus() != network::Online) {
        post(NotConnectedNotification);
        return;
    }
    const QString number = info.value(NoteKey::UserName).toString();
    // A "Timeout" user name counts as unregistered, even when Result is true.
    const bool registered =
        info.value(NoteKey::Result).toBool() && number != QLatin1String("Timeout");
    if (registered && curentView_ == SearchBar)
        addSearchedContact(number);
    else if (registered && curentView_ == AddFriendScreens)
        addAsFriends(number, AddFriendScreens);
    QVariantMap answer = info;
    answer.insert(NoteKey::Asker, curentView_);
    answer.insert(NoteKey::jid, jidOf(number));
    post(NumberAnsweredNotification, answer);
}

void RosterWriter::addSearchedContact(const QString& number) {
    const QString jid = jidOf(number);
    std::optional<coredata::Error> error;
    // A number that already has a contact row, or whose check failed, is left alone.
    if (db().checkUserInContactsWithJid(jid, error) || error)
        return;
    auto contact = insert<ContactsTable>();
    if (!contact)
        return;
    contact->setUserJid(jid);
    contact->setPhoneNumber(number);
    contact->setIsFriends(false);
    contact->setInBlackList(false);
    contact->setNewMessageCount(0);
    contact->setRecentContacts(true);
    contact->setLastTimeOnline(foundation::Clock::now());
    contact->setFullDisplayPhone(true);
    // Without a contact row the number is no friend's.
    changeAddressBookStatus(number, AddressBookFriend, AddressBookRegistered);
    save();
    queryUserInfo(jid);
}

void RosterWriter::addAsFriends(const QString& phoneNumber, int requestFrom) {
    // The user's own number is ignored.
    if (phoneNumber == session_.selfPhoneNumber())
        return;
    if (session_.networkStatus() != network::Online) {
        post(NotConnectedNotification);
        return;
    }
    // curentView_ is updated for any screen. Only AddressBookMatching sends the request here; the
    // other screens only record the asker.
    curentView_ = requestFrom;
    if (requestFrom != AddressBookMatching)
        return;
    // This number shows in full from now on (see showsFullNumber).
    inputFullPhoneNumberUser_.insert(phoneNumber);
    client_.AddFriend(jidOf(phoneNumber).toUtf8().constData(), nullptr, kAddFriendMode);
    post(FriendRequestSentNotification, {{NoteKey::UserName, phoneNumber}});
}
