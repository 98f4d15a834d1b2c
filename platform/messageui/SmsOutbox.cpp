/*
 * Formats each sent message as a text entry and appends it to the outbox file in the documents
 * folder. When a write fails, append cuts the file back to its size from before the call.
 */
#include "platform/messageui/SmsOutbox.h"

#include <QFile>
#include <QFileInfo>

#include "platform/foundation/DocumentsFolder.h"

namespace messageui {
namespace {

QByteArray entry(const QStringList& recipients, const QString& body, const QDateTime& when) {
    QString text =
        "[" + when.toUTC().toString(Qt::ISODate) + "] to " + recipients.join(", ") + "\n";
    QString normalised = body;
    // CRLF and lone CR both become \n before splitting, so "a\r\nb" gives the two lines "a" and
    // "b", with no stray \r left in them.
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    for (const QString& line : normalised.split('\n')) {
        text += "  " + line + "\n";
    }
    return (text + "\n").toUtf8();
}

}  // namespace

QString SmsOutbox::filePath() {
    return foundation::DocumentsFolder::pathFor(QStringLiteral("sms-outbox.txt"));
}

bool SmsOutbox::canSendText() {
    QFileInfo file(filePath());
    // When the file does not exist yet, sending depends on its folder being writable, because
    // opening for append creates the file there.
    return file.exists() ? file.isFile() && file.isWritable()
                         : QFileInfo(file.absolutePath()).isWritable();
}

bool SmsOutbox::append(const QStringList& recipients, const QString& body, const QDateTime& when) {
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    const qint64 sizeBefore = file.size();
    const QByteArray bytes = entry(recipients, body, when);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Removes whatever this call may have half written, so the file does not end in a partial
        // entry.
        file.resize(sizeBefore);
        return false;
    }
    return true;
}

}  // namespace messageui
