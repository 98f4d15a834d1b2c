/*
 * Works out the documents folder from the environment on every call and creates it when it is
 * missing.
 */
#include "platform/foundation/DocumentsFolder.h"

#include <QDir>
#include <QFile>

namespace foundation {

QString DocumentsFolder::path() {
    QString folder = qEnvironmentVariable("MIREVAL_HOME");
    if (folder.isEmpty()) {
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        folder =
            dataHome.isEmpty() ? QDir::homePath() + "/.local/share/mireval" : dataHome + "/mireval";
    }
    // Permissions are set only when this call created the folder. An existing folder keeps its
    // own, and a failed mkpath still returns the path.
    if (!QDir(folder).exists() && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

QString DocumentsFolder::pathFor(const QString& name) {
    return path() + "/" + name;
}

}  // namespace foundation
