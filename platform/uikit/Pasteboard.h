#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace uikit {

// The general pasteboard: the desktop clipboard. Plain text travels as text/plain, so other
// programs can paste it; the program's own types (e.g. "ImagePath") travel under MIME types of
// their own, "application/x-mireval-<type>", which only this program reads.
class Pasteboard {
  public:
    // The pasteboard shared with the desktop.
    static Pasteboard& general();

    // The text on the pasteboard, empty when it holds none.
    QString string() const;
    // Replaces the pasteboard's content with `text`.
    void setString(const QString& text);
    // The bytes stored under one of the program's own types, empty when absent.
    QByteArray dataForType(const QString& type) const;
    // Replaces the pasteboard's content with `data` under `type`.
    void setData(const QByteArray& data, const QString& type);
    // Whether the pasteboard holds an item of any of `types` ("public.text" names plain text).
    bool containsTypes(const QStringList& types) const;

    // The MIME type that carries one of the program's own types.
    static QString mimeTypeFor(const QString& type);

  private:
    Pasteboard() = default;
};

}  // namespace uikit
