#include "Classes/Chat/DialogueRows.h"

#include <algorithm>
#include <optional>

#include "Classes/Store/ContactRecord.h"
#include "Classes/Store/RoomRecord.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Support/SystemAccount.h"

namespace {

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

// A contact stored without the blacklist flag is not blacklisted either.
void leaveOutBlacklisted(coredata::ConstObjectList& rows) {
    std::erase_if(rows, [](const auto& row) { return ContactRecord::inBlackListOf(*row); });
}

bool anyContains(std::initializer_list<QString> fields, const QString& needle) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const QString& field) { return folded(field).contains(needle); });
}

}  // namespace

coredata::ConstObjectList DialogueRows::load(const StoreQueries& store) {
    coredata::ConstObjectList rows = store.recentConversationRows();
    leaveOutBlacklisted(rows);
    // Rooms by kind, highest first; rooms of one kind in the order they were stored.
    coredata::ConstObjectList rooms = store.roomRows();
    std::stable_sort(rooms.begin(), rooms.end(), [](const auto& a, const auto& b) {
        return RoomRecord::kindOf(*a) > RoomRecord::kindOf(*b);
    });
    rows.insert(rows.end(), rooms.begin(), rooms.end());
    return rows;
}

std::optional<coredata::ConstObjectList> DialogueRows::loadFirst(const StoreQueries& store,
                                                                 int count) {
    if (count <= 0)
        return std::nullopt;
    // Store order, as load() reads them: these are the head of its list.
    const int limit = 2 * count;
    std::optional<coredata::ConstObjectList> rows = store.recentConversationRows(limit);
    if (!rows || int(rows->size()) < limit)
        return std::nullopt;
    leaveOutBlacklisted(*rows);
    if (int(rows->size()) < count)
        return std::nullopt;
    return rows;
}

void DialogueRows::addToRecent(coredata::ConstObjectList& rows,
                               const coredata::ConstObjectPtr& row) {
    // Two screens may hand over the same conversation; it is listed once.
    if (std::find(rows.begin(), rows.end(), row) != rows.end())
        return;
    if (rows.empty() || !isSystemAccount(rows.front()))
        rows.insert(rows.begin(), row);
    else
        rows.insert(rows.begin() + 1, row);
}

void DialogueRows::replaceOrAddContact(coredata::ConstObjectList& rows,
                                       const coredata::ConstObjectPtr& contact) {
    // The store hands out one object a row: the row listed already is mostly that very object.
    if (std::find(rows.begin(), rows.end(), contact) != rows.end())
        return;
    const QString jid = ContactRecord::of(*contact).jid;
    const auto same = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
        return !isRoom(row) && ContactRecord::of(*row).jid == jid;
    });
    if (same != rows.end())
        *same = contact;
    else
        addToRecent(rows, contact);
}

void DialogueRows::insertTopicRoom(coredata::ConstObjectList& rows,
                                   const coredata::ConstObjectPtr& room) {
    // A row listed already (its save listed it on top) moves to its place: listed once.
    rows.erase(std::remove(rows.begin(), rows.end(), room), rows.end());
    const auto topic = std::find_if(rows.begin(), rows.end(), [](const auto& row) {
        return isRoom(row) && RoomRecord::kindOf(*row) != RoomKindFriends;
    });
    if (topic != rows.end())
        rows.insert(topic, room);
    else
        addToRecent(rows, room);
}

bool DialogueRows::matches(const coredata::ConstObjectPtr& row, const QString& text) {
    const QString needle = folded(text);
    if (isRoom(row)) {
        const RoomRecord room = RoomRecord::of(*row);
        return anyContains({room.name, room.jid}, needle);
    }
    const ContactRecord contact = ContactRecord::of(*row);
    return anyContains({contact.phoneNumber, contact.nickName, contact.phoneName}, needle);
}

coredata::ConstObjectList DialogueRows::filtered(const coredata::ConstObjectList& rows,
                                                 const QString& text) {
    coredata::ConstObjectList found;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(found),
                 [&](const auto& row) { return matches(row, text); });
    return found;
}

bool DialogueRows::isRoom(const coredata::ConstObjectPtr& row) {
    return row->entityName() == QLatin1String(StoreEntity::ChatRooms);
}

bool DialogueRows::isSystemAccount(const coredata::ConstObjectPtr& row) {
    return !isRoom(row) && ContactRecord::phoneNumberOf(*row) == QLatin1String(SystemAccountNumber);
}

bool DialogueRows::isStockNews(const coredata::ConstObjectPtr& row) {
    const QString number = HandPhoneNumber::stockNewsNumber();
    return !number.isEmpty() && !isRoom(row) && ContactRecord::phoneNumberOf(*row) == number;
}
