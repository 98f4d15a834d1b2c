/*
 * Derives the media folder path from the shared user folder path.
 */
#include "Classes/AppCore/UserFolderPath.h"

QString userFolderPath;

QString userMediaFolder() {
    return userFolderPath + QStringLiteral("/SourceFolder/");
}
