/*
 * Finds the bundled property list and parses it with a streaming XML reader, counting element
 * depth by hand so the provinces keep the file's order. Any element that breaks the expected shape
 * raises an error, and then the whole list is dropped: a missing, unreadable or broken file all
 * give an empty list.
 */
#include "Classes/Widgets/ProvinceList.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtDebug>

QList<ProvinceList::Province> ProvinceList::load() {
    const QString path = foundation::Bundle::mainBundle().pathForResource(
        QStringLiteral("Provineces"), QStringLiteral("plist"));
    if (path.isEmpty()) {
        qWarning("The list of provinces is missing from the resources");
        return {};
    }
    return read(path);
}

// Read by hand rather than into a map, which would sort the provinces by their names.
QList<ProvinceList::Province> ProvinceList::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read the list of provinces" << path;
        return {};
    }
    QList<Province> provinces;
    QXmlStreamReader xml(&file);
    // readElementText consumes its element's end tag, so each branch that calls it lowers depth
    // itself; without that no end event would arrive to balance the ++depth.
    int depth = 0;  // 1 in <plist>, 2 in its <dict>, 3 in a province's <array>
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const auto name = xml.name();
            if (depth == 2 && name != u"dict") {
                xml.raiseError(QStringLiteral("the list is no dictionary"));
            } else if (depth == 3 && name == u"key") {
                // A <key> starts a province with no cities yet; the <array> that follows it fills
                // the cities.
                provinces.append({xml.readElementText().trimmed(), {}});
                --depth;
            } else if (depth == 3 && name != u"array") {
                xml.raiseError(QStringLiteral("a province's cities are no array"));
            } else if (depth == 4 && name == u"string" && !provinces.isEmpty()) {
                provinces.last().cities.append(xml.readElementText().trimmed());
                --depth;
            } else if (depth >= 4) {
                xml.raiseError(QStringLiteral("a city is no string"));
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    // A raised error makes atEnd() true, ending the loop; the provinces read so far are discarded
    // rather than returned in part.
    if (xml.hasError()) {
        qWarning() << "The list of provinces" << path << "is broken:" << xml.errorString();
        return {};
    }
    return provinces;
}
