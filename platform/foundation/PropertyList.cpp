#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <memory>

namespace foundation {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpochOffsetSeconds = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void setError(QString* error, const QString& text) {
    if (error != nullptr) {
        *error = text;
    }
}

QVariant toVariant(plist_t node);

QVariant dictionaryToVariant(plist_t node) {
    QVariantMap map;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        if (key == nullptr) {
            break;
        }
        map.insert(QString::fromUtf8(key), toVariant(item));
        free(key);
    }
    free(iterator);
    return map;
}

QVariant arrayToVariant(plist_t node) {
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
        list.append(toVariant(plist_array_get_item(node, i)));
    }
    return list;
}

QVariant stringToVariant(plist_t node, bool isKey) {
    char* text = nullptr;
    isKey ? plist_get_key_val(node, &text) : plist_get_string_val(node, &text);
    QString value = QString::fromUtf8(text != nullptr ? text : "");
    free(text);
    return value;
}

QVariant dataToVariant(plist_t node) {
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    QByteArray value(bytes, static_cast<qsizetype>(length));
    free(bytes);
    return value;
}

QVariant dateToVariant(plist_t node) {
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    const qint64 msecs = (kPlistEpochOffsetSeconds + seconds) * 1000 + microseconds / 1000;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return dictionaryToVariant(node);
        case PLIST_ARRAY:
            return arrayToVariant(node);
        case PLIST_STRING:
            return stringToVariant(node, false);
        case PLIST_KEY:
            return stringToVariant(node, true);
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return value != 0;
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return static_cast<qint64>(value);
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return static_cast<qint64>(value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return value;
        }
        case PLIST_DATA:
            return dataToVariant(node);
        case PLIST_DATE:
            return dateToVariant(node);
        default:
            return {};
    }
}

plist_t fromVariant(const QVariant& value, QString* error);

plist_t mapToPlist(const QVariantMap& map, QString* error) {
    plist_t dict = plist_new_dict();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        plist_t item = fromVariant(it.value(), error);
        if (item == nullptr) {
            plist_free(dict);
            return nullptr;
        }
        plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
    }
    return dict;
}

plist_t listToPlist(const QVariantList& list, QString* error) {
    plist_t array = plist_new_array();
    for (const QVariant& element : list) {
        plist_t item = fromVariant(element, error);
        if (item == nullptr) {
            plist_free(array);
            return nullptr;
        }
        plist_array_append_item(array, item);
    }
    return array;
}

plist_t dateToPlist(const QDateTime& date) {
    const qint64 msecs = date.toMSecsSinceEpoch() - kPlistEpochOffsetSeconds * 1000;
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : (msecs - 999) / 1000;
    const qint64 remainder = msecs - seconds * 1000;
    return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(remainder * 1000));
}

plist_t fromVariant(const QVariant& value, QString* error) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap:
            return mapToPlist(value.toMap(), error);
        case QMetaType::QVariantHash: {
            QVariantMap map;
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                map.insert(it.key(), it.value());
            }
            return mapToPlist(map, error);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return listToPlist(value.toList(), error);
        case QMetaType::QString:
            return plist_new_string(value.toString().toUtf8().constData());
        case QMetaType::Bool:
            return plist_new_bool(value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
        }
        case QMetaType::QDateTime:
            return dateToPlist(value.toDateTime());
        default:
            setError(error, QString("a property list cannot hold a value of type %1")
                                .arg(value.typeName() != nullptr ? value.typeName() : "none"));
            return nullptr;
    }
}

// A big-endian unsigned number of `size` bytes at `at`; false when it does not fit in `data`.
bool readNumber(const QByteArray& data, qint64 at, int size, quint64* value) {
    if (size < 1 || size > 8 || at < 0 || at + size > data.size()) {
        return false;
    }
    *value = 0;
    for (int i = 0; i < size; ++i) {
        *value = (*value << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return true;
}

// A binary list whose UTF-16 texts hold the character U+0000 (a damaged or forged file) makes
// the library abort the program when the text is read. Such characters become U+FFFD in a copy
// of the list; anything else that is malformed is left for the library to refuse.
QByteArray withoutNulCharacters(const QByteArray& data) {
    constexpr qint64 kTrailerSize = 32;
    if (!data.startsWith("bplist") || data.size() < 8 + kTrailerSize) {
        return data;
    }
    const qint64 trailer = data.size() - kTrailerSize;
    const int offsetSize = static_cast<unsigned char>(data[trailer + 6]);
    quint64 objects = 0;
    quint64 table = 0;
    if (!readNumber(data, trailer + 8, 8, &objects) || !readNumber(data, trailer + 24, 8, &table) ||
        offsetSize < 1 || offsetSize > 8 || table >= quint64(trailer) ||
        objects > (quint64(trailer) - table) / quint64(offsetSize)) {
        return data;
    }
    QByteArray copy = data;
    for (quint64 index = 0; index < objects; ++index) {
        quint64 offset = 0;
        if (!readNumber(data, qint64(table + index * quint64(offsetSize)), offsetSize, &offset) ||
            offset >= quint64(trailer)) {
            continue;
        }
        const unsigned char marker = static_cast<unsigned char>(data[qint64(offset)]);
        if ((marker >> 4) != 0x6) {
            continue;  // not a UTF-16 text
        }
        qint64 start = qint64(offset) + 1;
        quint64 count = marker & 0xF;
        if (count == 0xF) {  // the count follows as an integer object
            const unsigned char countMarker =
                start < trailer ? static_cast<unsigned char>(data[start]) : 0;
            const int countSize = 1 << (countMarker & 0x3);
            if ((countMarker >> 4) != 0x1 || !readNumber(data, start + 1, countSize, &count)) {
                continue;
            }
            start += 1 + countSize;
        }
        if (count > quint64(trailer - start) / 2) {
            continue;
        }
        for (qint64 at = start; at < start + qint64(count) * 2; at += 2) {
            if (copy[at] == 0 && copy[at + 1] == 0) {
                copy[at] = char(0xFF);
                copy[at + 1] = char(0xFD);
            }
        }
    }
    return copy;
}

}  // namespace

std::optional<QVariant> PropertyList::fromData(const QByteArray& data, QString* error) {
    if (data.isEmpty()) {
        setError(error, "empty property list");
        return std::nullopt;
    }
    if (!data.startsWith("bplist") && data.contains('\0')) {
        // XML holds no NUL character; the library would take one into a text and then abort the
        // program reading it.
        setError(error, "not a property list: a NUL byte in XML");
        return std::nullopt;
    }
    const QByteArray readable = withoutNulCharacters(data);
    plist_t root = nullptr;
    plist_from_memory(readable.constData(), static_cast<uint32_t>(readable.size()), &root);
    if (root == nullptr) {
        setError(error, "not a property list");
        return std::nullopt;
    }
    PlistPtr owner(root);
    return toVariant(root);
}

std::optional<QVariant> PropertyList::readFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QString("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QString parseError;
    auto value = fromData(file.readAll(), &parseError);
    if (!value) {
        setError(error, QString("%1: %2").arg(path, parseError));
    }
    return value;
}

std::optional<QByteArray> PropertyList::toXml(const QVariant& value, QString* error) {
    plist_t root = fromVariant(value, error);
    if (root == nullptr) {
        return std::nullopt;
    }
    PlistPtr owner(root);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (xml == nullptr) {
        setError(error, "cannot serialise the property list");
        return std::nullopt;
    }
    QByteArray text(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return text;
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, QString* error) {
    const auto xml = toXml(value, error);
    if (!xml) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*xml) != xml->size() || !file.commit()) {
        setError(error, QString("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

}  // namespace foundation
