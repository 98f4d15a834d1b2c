/*
 * A typed view of one call-history row. Each accessor reads or writes the attribute of the same
 * name with the reader that fits the type declared in entityDescription(), so a key or type
 * changed on one side must change on the other.
 */
#pragma once

#include "platform/coredata/ManagedObject.h"
#include "Classes/Store/StoreEntities.h"

// One row of the call history.
class RecentCallsTable : public coredata::ManagedObject {
  public:
    // Taken from StoreEntity, so inserts and fetches through either name reach the same entity.
    static constexpr const char* EntityName = StoreEntity::RecentCalls;
    // The entity as the data model describes it.
    static coredata::EntityDescription entityDescription();

    QString phoneNumber() const { return stringValue("phoneNumber"); }
    void setPhoneNumber(const QString& value) { setValue("phoneNumber", value); }
    QString contactName() const { return stringValue("contactName"); }
    void setContactName(const QString& value) { setValue("contactName", value); }
    QString iconURL() const { return stringValue("iconURL"); }
    void setIconURL(const QString& value) { setValue("iconURL", value); }
    qint64 status() const { return integerValue("status"); }
    void setStatus(qint64 value) { setValue("status", value); }
    double callDuration() const { return doubleValue("callDuration"); }
    void setCallDuration(double value) { setValue("callDuration", value); }
    QDateTime startTime() const { return dateValue("startTime"); }
    void setStartTime(const QDateTime& value) { setValue("startTime", value); }
};
