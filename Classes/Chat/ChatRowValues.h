#pragma once

#include <QString>

// A chat address as the chat screens compare them (a stored row's fields are read through the
// store's records).
namespace chatrow {

// The address without its resource.
inline QString bareJid(const QString& jid) {
    return jid.section(QLatin1Char('/'), 0, 0);
}

}  // namespace chatrow
