#pragma once

#include <QString>
#include <QVariantMap>

namespace foundation {

// The program's resources: images, sounds, pages, the seed database and the localisation
// table ("Localizable.plist", a dictionary of key to text). The folder is $MIREVAL_RESOURCES,
// else "resources" beside the executable.
class Bundle {
  public:
    static Bundle& mainBundle();

    // The resource folder.
    QString resourcePath() const;
    // Points the bundle at another resource folder (tests, installed layouts).
    void setResourcePath(const QString& path);
    // The path of resource "name.type" when it exists, else empty.
    QString pathForResource(const QString& name, const QString& type) const;
    // The program's identifier, part of the device identity.
    QString bundleIdentifier() const { return "mireval"; }
    // The text for `key` in the localisation table; the key itself when it has no entry.
    QString localizedString(const QString& key);
    // The whole localisation table (key to text), read on first use.
    const QVariantMap& localizationTable();

  private:
    QString resourcePath_;
    QVariantMap localizations_;
    bool localizationsLoaded_ = false;
};

// The main bundle's text for `key` in the localisation table (the key itself when it has none).
QString localized(const char* key);

}  // namespace foundation
