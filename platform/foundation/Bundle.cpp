/*
 * Finds the resource folder and reads the localisation table from it once, caching the table in
 * the bundle. resourcePath feeds pathForResource, which feeds localizationTable, which feeds
 * localizedString. setResourcePath empties the cache so that the next lookup reads the new
 * folder's table.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QFile>

namespace foundation {

Bundle& Bundle::mainBundle() {
    static Bundle bundle;
    return bundle;
}

QString Bundle::resourcePath() const {
    if (!resourcePath_.isEmpty()) {
        return resourcePath_;
    }
    const QString fromEnvironment = qEnvironmentVariable("MIREVAL_RESOURCES");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    // Without an application object there is no executable directory to ask, so the folder is
    // taken relative to the working directory.
    const QString base =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : ".";
    return base + "/resources";
}

void Bundle::setResourcePath(const QString& path) {
    resourcePath_ = path;
    localizationsLoaded_ = false;
    localizations_.clear();
}

QString Bundle::pathForResource(const QString& name, const QString& type) const {
    const QString path = resourcePath() + "/" + (type.isEmpty() ? name : name + "." + type);
    return QFile::exists(path) ? path : QString();
}

const QVariantMap& Bundle::localizationTable() {
    // The flag is set before the read, so a missing or unreadable plist is not tried again: the
    // table stays empty until setResourcePath resets it.
    if (!localizationsLoaded_) {
        localizationsLoaded_ = true;
        const QString path = pathForResource("Localizable", "plist");
        if (!path.isEmpty()) {
            localizations_ = PropertyList::readFile(path).value_or(QVariant()).toMap();
        }
    }
    return localizations_;
}

QString Bundle::localizedString(const QString& key) {
    const QString text = localizationTable().value(key).toString();
    // An entry whose value is empty, or does not convert to a string, also falls back to the key.
    return text.isEmpty() ? key : text;
}

QString localized(const char* key) {
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

}  // namespace foundation
