#include "Classes/Chat/DialogueRows.h"

#include <algorithm>
#include <optional>

#include "Classes/AppCore/ChatRoomTable.h"
#include "Classes/AppCore/ContactsTable.h"
#include "Classes/AppCore/DBManager.h"
#include "Classes/AppCore/RosterWriter.h"

namespace {

coredata::ObjectList fetch(const QString& entity, const coredata::Predicate& predicate,
                           const std::vector<coredata::SortDescriptor>& sort) {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    DBManager::sharedDBManager().findObjectsInEntityWithPredicate(entity, predicate, sort, rows,
                                                                  error);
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

bool anyContains(std::initializer_list<QString> fields, const QString& needle) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const QString& field) { return folded(field).contains(needle); });
}

}  // namespace

coredata::ObjectList DialogueRows::load() {
    // A contact stored without the blacklist flag is not blacklisted either.
    coredata::ObjectList rows = fetch(
        ContactsTable::EntityName, coredata::Predicate::format("RecentContacts == %@", {true}), {});
    std::erase_if(rows, [](const auto& row) { return row->value("InBlackList").toBool(); });
    const coredata::ObjectList rooms =
        fetch(ChatRoomTable::EntityName, {}, {{QStringLiteral("roomType"), false}});
    rows.insert(rows.end(), rooms.begin(), rooms.end());
    orderForDisplay(rows);
    return rows;
}

void DialogueRows::orderForDisplay(coredata::ObjectList& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const bool systemA = isSystemAccount(a);
        if (systemA != isSystemAccount(b))
            return systemA;
        const QDateTime timeA = lastActivity(a);
        const QDateTime timeB = lastActivity(b);
        if (timeA.isValid() != timeB.isValid())
            return timeA.isValid();
        return timeA.isValid() && timeA > timeB;
    });
}

bool DialogueRows::matches(const coredata::ManagedObjectPtr& row, const QString& text) {
    const QString needle = folded(text);
    if (row->entityName() == QLatin1String(ChatRoomTable::EntityName))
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

bool DialogueRows::isSystemAccount(const coredata::ManagedObjectPtr& row) {
    return row->entityName() == QLatin1String(ContactsTable::EntityName) &&
           row->value("PhoneNumber").toString() == QLatin1String(RosterWriter::SystemAccount);
}
