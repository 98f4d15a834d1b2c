/*
 * Parses vCard text line by line with a small state machine. unfoldedLines first joins continued
 * lines; parseLine then splits each line into an upper-cased name without its group, the
 * upper-cased parameters and a raw value. read() collects FN, N, TEL and PHOTO between BEGIN:VCARD
 * and END:VCARD, and emits one Person at each END. textValue and photoBytes undo the value
 * encodings according to each line's parameters.
 */
#include "platform/addressbook/VCardReader.h"

#include <QList>
#include <QString>

namespace addressbook {
namespace {

// One content line: "GROUP.NAME;PARAM=VALUE;...:value", the name and parameters upper-cased.
struct ContentLine {
    QByteArray name;
    QList<QByteArray> parameters;
    QByteArray value;

    bool hasParameter(const QByteArray& wanted) const {
        for (const QByteArray& parameter : parameters) {
            // Looks only after the last '=' and splits on commas, so "ENCODING=QUOTED-PRINTABLE",
            // a bare "QUOTED-PRINTABLE" and "TYPE=CELL,BASE64" all match their words.
            for (const QByteArray& part : parameter.split('=').last().split(',')) {
                if (part.trimmed() == wanted) {
                    return true;
                }
            }
        }
        return false;
    }
};

// Joins folded lines (a line break followed by a blank or tab continues the line); a
// quoted-printable soft break ("=" at the end of a line) continues it as well.
QList<QByteArray> unfoldedLines(const QByteArray& text) {
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // The fold test comes first, so a leading blank always continues the previous line, even
        // after a soft break.
        bool continues = !lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'));
        if (continues) {
            lines.last() += line.mid(1);
        } else if (!lines.isEmpty() && lines.last().endsWith('=') &&
                   lines.last().toUpper().contains("QUOTED-PRINTABLE")) {
            lines.last().chop(1);
            lines.last() += line;
        } else {
            lines.append(line);
        }
    }
    return lines;
}

ContentLine parseLine(const QByteArray& line) {
    ContentLine parsed;
    qsizetype colon = line.indexOf(':');
    if (colon < 0) {
        // A line without a colon gets an empty name, and read() ignores it.
        return parsed;
    }
    QList<QByteArray> head = line.left(colon).split(';');
    QByteArray name = head.takeFirst().toUpper();
    // Drops any group prefix: "ITEM1.TEL" becomes "TEL", and a name without a dot stays whole
    // because lastIndexOf returns -1.
    parsed.name = name.mid(name.lastIndexOf('.') + 1);
    for (const QByteArray& parameter : head) {
        parsed.parameters.append(parameter.toUpper());
    }
    parsed.value = line.mid(colon + 1);
    return parsed;
}

QByteArray decodeQuotedPrintable(const QByteArray& value) {
    QByteArray decoded;
    for (qsizetype i = 0; i < value.size(); ++i) {
        bool ok = false;
        // Decodes only when two characters follow the '=' and they read as hex, so "=41" becomes
        // 'A'; anything else keeps the '=' as it is.
        if (value[i] == '=' && i + 2 < value.size()) {
            char byte = static_cast<char>(value.mid(i + 1, 2).toInt(&ok, 16));
            if (ok) {
                decoded += byte;
                i += 2;
                continue;
            }
        }
        decoded += value[i];
    }
    return decoded;
}

// The value as text: quoted-printable decoded when marked so, backslash escapes undone.
QString textValue(const ContentLine& line) {
    QByteArray raw =
        line.hasParameter("QUOTED-PRINTABLE") ? decodeQuotedPrintable(line.value) : line.value;
    QString text = QString::fromUtf8(raw);
    QString unescaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            QChar next = text[++i];
            // "\n" and "\N" become a line break; any other escaped character, such as "\," or
            // "\;", stands for itself. A trailing lone backslash is kept.
            unescaped += (next == 'n' || next == 'N') ? QChar('\n') : next;
        } else {
            unescaped += text[i];
        }
    }
    return unescaped;
}

// "Family;Given;Middle;Prefix;Suffix" as "Prefix Given Middle Family Suffix".
QString nameFromStructuredName(const QString& value) {
    QStringList parts = value.split(';');
    // Missing parts are padded with empty strings. "Doe;John" becomes ["Doe","John","","",""], is
    // reordered to ["","John","","Doe",""], and after the empty parts are removed yields "John
    // Doe".
    parts.resize(5);
    QStringList ordered{parts[3], parts[1], parts[2], parts[0], parts[4]};
    ordered.removeAll(QString());
    return ordered.join(' ').trimmed();
}

QByteArray photoBytes(const ContentLine& line) {
    QByteArray value = line.value.trimmed();
    // A data URI yields bytes only when it is marked ";base64"; any other data URI gives no photo.
    if (value.startsWith("data:")) {
        qsizetype comma = value.indexOf(',');
        if (comma < 0 || !value.left(comma).endsWith(";base64")) {
            return {};
        }
        return QByteArray::fromBase64(value.mid(comma + 1));
    }
    // Version 2.1 and 3.0 mark inline photos with ENCODING=BASE64 or ENCODING=B; a photo given by
    // URL has neither and yields no bytes.
    if (line.hasParameter("B") || line.hasParameter("BASE64")) {
        return QByteArray::fromBase64(value);
    }
    return {};
}

}  // namespace

std::vector<Person> VCardReader::read(const QByteArray& text) {
    std::vector<Person> people;
    bool inCard = false;
    QString formattedName;
    QString structuredName;
    QStringList numbers;
    QByteArray photo;
    for (const QByteArray& rawLine : unfoldedLines(text)) {
        ContentLine line = parseLine(rawLine.trimmed());
        QByteArray upperValue = line.value.trimmed().toUpper();
        // BEGIN clears the per-card state, so a card left without END is discarded when the next
        // one begins, and a card unfinished at the end of the text is dropped.
        if (line.name == "BEGIN" && upperValue == "VCARD") {
            inCard = true;
            formattedName.clear();
            structuredName.clear();
            numbers.clear();
            photo.clear();
        } else if (!inCard) {
            continue;
        } else if (line.name == "END" && upperValue == "VCARD") {
            QString name = formattedName.isEmpty() ? structuredName : formattedName;
            // FN wins over N when both are present. The record id is the card's position among the
            // finished cards, which matches personWithRecordId's indexing.
            people.emplace_back(static_cast<int>(people.size()) + 1, name, numbers, photo);
            inCard = false;
        } else if (line.name == "FN") {
            // When a card repeats FN, N or PHOTO, the last one wins; TEL values accumulate
            // instead.
            formattedName = textValue(line).trimmed();
        } else if (line.name == "N") {
            structuredName = nameFromStructuredName(textValue(line));
        } else if (line.name == "TEL") {
            QString number = textValue(line).trimmed();
            if (number.startsWith("tel:", Qt::CaseInsensitive)) {
                // Strips the "tel:" prefix that version 4.0 URI values carry, so "tel:+1555" is
                // stored as "+1555".
                number = number.mid(4);
            }
            if (!number.isEmpty()) {
                numbers.append(number);
            }
        } else if (line.name == "PHOTO") {
            photo = photoBytes(line);
        }
    }
    return people;
}

}  // namespace addressbook
