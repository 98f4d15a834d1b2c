#include "Classes/Support/UserFolderPath.h"

QString userFolderPath;

QString userMediaFolder() {
    return userFolderPath + QStringLiteral("/SourceFolder/");
}
