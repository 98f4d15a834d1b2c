#pragma once

#include <QString>

#include "platform/coredata/ManagedObject.h"

// Reading a stored row's fields and a chat address as the chat screens compare them.
namespace chatrow {

inline qint64 number(const coredata::ManagedObjectPtr& row, const char* key) {
    return row->value(key).toLongLong();
}

inline QString text(const coredata::ManagedObjectPtr& row, const char* key) {
    return row->value(key).toString();
}

// The address without its resource.
inline QString bareJid(const QString& jid) {
    return jid.section(QLatin1Char('/'), 0, 0);
}

}  // namespace chatrow
