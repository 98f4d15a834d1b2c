#include "Classes/AppCore/UserFolderPath.h"

QString userFolderPath;
