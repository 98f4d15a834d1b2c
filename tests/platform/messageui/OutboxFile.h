#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "platform/messageui/SmsOutbox.h"

namespace mireval::test {

// Removes the outbox, or the folder a test put in its place.
inline void clearOutbox() {
    QDir(messageui::SmsOutbox::filePath()).removeRecursively();
    QFile::remove(messageui::SmsOutbox::filePath());
}

// What the outbox holds; empty when there is none.
inline QByteArray outboxContents() {
    QFile file(messageui::SmsOutbox::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace mireval::test
