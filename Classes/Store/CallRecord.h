#pragma once

#include <QDateTime>
#include <QString>

namespace coredata {
class ManagedObject;
}

// What a screen reads of one recorded call, by value: a copy that changes nothing in the store.
struct CallRecord {
    QString phoneNumber;
    QString contactName;
    QString iconPath;
    qint64 status = 0;
    double duration = 0;  // seconds
    QDateTime startTime;

    // Reads a row of the recent calls' entity.
    static CallRecord of(const coredata::ManagedObject& row);
};
