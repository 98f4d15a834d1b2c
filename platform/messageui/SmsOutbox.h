#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace messageui {

// Where sent text messages go: "sms-outbox.txt" in the documents folder. Each message is one
// entry: a line "[yyyy-MM-ddTHH:mm:ssZ] to <recipients, comma-separated>", the text's lines each
// indented by two blanks (so a text cannot forge an entry), and an empty line.
class SmsOutbox {
  public:
    // The outbox file.
    static QString filePath();
    // Whether a message can be sent: the outbox can be written.
    static bool canSendText();
    // Appends one message; false when the file could not be written (then nothing is added).
    static bool append(const QStringList& recipients, const QString& body,
                       const QDateTime& when = QDateTime::currentDateTimeUtc());
};

}  // namespace messageui
