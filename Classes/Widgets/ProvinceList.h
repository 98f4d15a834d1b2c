#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The provinces of the area chooser with their cities, in the order of the program's list
// (the resource "Provineces.plist": a dictionary of province name to an array of city names).
class ProvinceList {
  public:
    struct Province {
        QString name;
        // Empty for a province that is chosen as a city by itself.
        QStringList cities;
    };

    // The list shipped with the program; empty (with a warning) when it is missing or broken.
    static QList<Province> load();
    // The list in the property-list file at `path`, in the file's order.
    static QList<Province> read(const QString& path);
};
