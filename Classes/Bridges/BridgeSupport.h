#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the bridges share: conversions of the core's zero-terminated texts, each result a copy
// (nothing points into the core's buffers once a callback returns), and posting.
namespace bridge {

// True when the text is present and its first byte is not 0.
inline bool isFilled(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// The UTF-8 text as a new string; empty for a missing text.
inline QString copy(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// `count` texts (none when the list is missing or the count is not positive), missing ones empty.
inline QStringList copyList(const char* const* texts, int count) {
    QStringList list;
    for (int i = 0; texts != nullptr && i < count; ++i)
        list.append(copy(texts[i]));
    return list;
}

// Adds the text under `key` when it is filled.
inline void insertFilled(QVariantMap& info, const QString& key, const char* text) {
    if (isFilled(text))
        info.insert(key, copy(text));
}

// Posts `name` on the default centre with `info` as the userInfo and no object.
inline void post(const char* name, const QVariantMap& info) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, info);
}

}  // namespace bridge
