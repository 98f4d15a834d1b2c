/*
 * Wraps the application clipboard. Plain text goes through the clipboard's own text, while the
 * program's types travel as MIME data under names built by mimeTypeFor. Every read asks the
 * clipboard again, so content placed by other programs is seen.
 */
#include "platform/uikit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace uikit {

namespace {

// The one type name containsTypes maps to the clipboard's plain text instead of a prefixed MIME
// type.
const QString textType = QStringLiteral("public.text");

}  // namespace

Pasteboard& Pasteboard::general() {
    // A function-local static is built on first use, and the private constructor leaves it as the
    // only instance.
    static Pasteboard pasteboard;
    return pasteboard;
}

QString Pasteboard::string() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText() ? data->text() : QString();
}

void Pasteboard::setString(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QByteArray Pasteboard::dataForType(const QString& type) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr ? data->data(mimeTypeFor(type)) : QByteArray();
}

void Pasteboard::setData(const QByteArray& data, const QString& type) {
    // QClipboard takes ownership of the QMimeData, and setting it replaces any text that was
    // there.
    auto* item = new QMimeData();
    item->setData(mimeTypeFor(type), data);
    QGuiApplication::clipboard()->setMimeData(item);
}

bool Pasteboard::containsTypes(const QStringList& types) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return false;
    }
    for (const QString& type : types) {
        if (type == textType ? data->hasText() : data->hasFormat(mimeTypeFor(type))) {
            return true;
        }
    }
    return false;
}

QString Pasteboard::mimeTypeFor(const QString& type) {
    return QStringLiteral("application/x-mireval-") + type;
}

}  // namespace uikit
