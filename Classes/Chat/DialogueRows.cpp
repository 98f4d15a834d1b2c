#include "Classes/Chat/DialogueRows.h"

#include <algorithm>
#include <optional>

#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Support/SystemAccount.h"
#include "platform/coredata/ManagedObjectContext.h"

namespace {

coredata::ObjectList fetch(DBManager& store, const QString& entity,
                           const coredata::Predicate& predicate) {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    store.findObjectsInEntityWithPredicate(entity, predicate, rows, error);
    return rows.value_or(coredata::ObjectList{});
}

// Lower case without accents, so "Zoë" and "ZOE" compare equal.
QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            plain.append(c);
    }
    return plain.toCaseFolded();
}

const coredata::Predicate& recentContacts() {
    static const coredata::Predicate predicate =
        coredata::Predicate::format("RecentContacts == %@", {true});
    return predicate;
}

// A contact stored without the blacklist flag is not blacklisted either.
void leaveOutBlacklisted(coredata::ObjectList& rows) {
    std::erase_if(rows, [](const auto& row) { return row->value("InBlackList").toBool(); });
}

bool anyContains(std::initializer_list<QString> fields, const QString& needle) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const QString& field) { return folded(field).contains(needle); });
}

}  // namespace

coredata::ObjectList DialogueRows::load(DBManager& store) {
    coredata::ObjectList rows = fetch(store, StoreEntity::Contacts, recentContacts());
    leaveOutBlacklisted(rows);
    // Rooms by kind, highest first; rooms of one kind in the order they were stored.
    coredata::ObjectList rooms = fetch(store, StoreEntity::ChatRooms, {});
    std::stable_sort(rooms.begin(), rooms.end(), [](const auto& a, const auto& b) {
        return a->value("roomType").toInt() > b->value("roomType").toInt();
    });
    rows.insert(rows.end(), rooms.begin(), rooms.end());
    return rows;
}

std::optional<coredata::ObjectList> DialogueRows::loadFirst(DBManager& store, int count) {
    coredata::ManagedObjectContext* context = store.objectContext();
    if (context == nullptr || count <= 0)
        return std::nullopt;
    // Store order, as load() reads them: these are the head of its list.
    coredata::FetchRequest request{StoreEntity::Contacts, recentContacts(), {}};
    request.fetchLimit = 2 * count;
    std::optional<coredata::ObjectList> rows = context->executeFetchRequest(request, nullptr);
    if (!rows || int(rows->size()) < request.fetchLimit)
        return std::nullopt;
    leaveOutBlacklisted(*rows);
    if (int(rows->size()) < count)
        return std::nullopt;
    return rows;
}

void DialogueRows::addToRecent(coredata::ObjectList& rows, const coredata::ManagedObjectPtr& row) {
    // Two screens may hand over the same conversation; it is listed once.
    if (std::find(rows.begin(), rows.end(), row) != rows.end())
        return;
    if (rows.empty() || !isSystemAccount(rows.front()))
        rows.insert(rows.begin(), row);
    else
        rows.insert(rows.begin() + 1, row);
}

void DialogueRows::replaceOrAddContact(coredata::ObjectList& rows,
                                       const coredata::ManagedObjectPtr& contact) {
    // The store hands out one object a row: the row listed already is mostly that very object.
    if (std::find(rows.begin(), rows.end(), contact) != rows.end())
        return;
    const QVariant jid = contact->value("UserJid");
    const auto same = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
        return !isRoom(row) && row->value("UserJid") == jid;
    });
    if (same != rows.end())
        *same = contact;
    else
        addToRecent(rows, contact);
}

void DialogueRows::insertTopicRoom(coredata::ObjectList& rows,
                                   const coredata::ManagedObjectPtr& room) {
    // A row listed already (its save listed it on top) moves to its place: listed once.
    rows.erase(std::remove(rows.begin(), rows.end(), room), rows.end());
    const auto topic = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return isRoom(row) && row->value("roomType").toInt() != 0;
    });
    if (topic != rows.end())
        rows.insert(topic, room);
    else
        addToRecent(rows, room);
}

bool DialogueRows::matches(const coredata::ManagedObjectPtr& row, const QString& text) {
    const QString needle = folded(text);
    if (isRoom(row))
        return anyContains({row->value("RoomName").toString(), row->value("RoomJid").toString()},
                           needle);
    return anyContains({row->value("PhoneNumber").toString(), row->value("NickName").toString(),
                        row->value("PhoneName").toString()},
                       needle);
}

coredata::ObjectList DialogueRows::filtered(const coredata::ObjectList& rows, const QString& text) {
    coredata::ObjectList found;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                 [&](const auto& row) { return matches(row, text); });
    return found;
}

QDateTime DialogueRows::lastActivity(const coredata::ManagedObjectPtr& row) {
    return row->value("LastTimeOnline").toDateTime();
}

bool DialogueRows::isRoom(const coredata::ManagedObjectPtr& row) {
    return row->entityName() == QLatin1String(StoreEntity::ChatRooms);
}

bool DialogueRows::isSystemAccount(const coredata::ManagedObjectPtr& row) {
    return !isRoom(row) &&
           row->value("PhoneNumber").toString() == QLatin1String(SystemAccountNumber);
}

bool DialogueRows::isStockNews(const coredata::ManagedObjectPtr& row) {
    const QString number = HandPhoneNumber::stockNewsNumber();
    return !number.isEmpty() && !isRoom(row) && row->value("PhoneNumber").toString() == number;
}
