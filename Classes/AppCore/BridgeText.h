#pragma once

#include <QString>
#include <QStringList>

// Conversions of the core's zero-terminated texts. Each result is a copy: nothing points into
// the core's buffers once a callback returns.
namespace bridge_text {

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

}  // namespace bridge_text
