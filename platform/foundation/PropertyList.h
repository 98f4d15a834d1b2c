#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace foundation {

// Reads and writes property-list files. Values map to Qt types: dictionaries to QVariantMap,
// arrays to QVariantList, strings, booleans, integers (qint64), reals, data (QByteArray) and
// dates (QDateTime). Files are written as XML property lists.
class PropertyList {
  public:
    // Parses a file in XML or binary form; none and `error` when it is missing or not a list.
    static std::optional<QVariant> readFile(const QString& path, QString* error = nullptr);
    // Parses bytes in XML or binary form.
    static std::optional<QVariant> fromData(const QByteArray& data, QString* error = nullptr);
    // Writes `value` as an XML property list, replacing the file atomically.
    static bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr);
    // The XML text of `value`; none for a value that a property list cannot hold.
    static std::optional<QByteArray> toXml(const QVariant& value, QString* error = nullptr);
};

}  // namespace foundation
