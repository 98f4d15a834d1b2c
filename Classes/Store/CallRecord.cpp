/*
 * Builds a CallRecord by copying a recent-calls row's attributes; some stored names differ from
 * the record's, such as iconURL to iconPath and callDuration to duration.
 */
#include "Classes/Store/CallRecord.h"

#include "platform/coredata/ManagedObject.h"

CallRecord CallRecord::of(const coredata::ManagedObject& row) {
    return {.phoneNumber = row.value("phoneNumber").toString(),
            .contactName = row.value("contactName").toString(),
            .iconPath = row.value("iconURL").toString(),
            .status = row.value("status").toLongLong(),
            .duration = row.value("callDuration").toDouble(),
            .startTime = row.value("startTime").toDateTime()};
}
