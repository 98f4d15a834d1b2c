/*
 * Defines the one process-wide instance, empty until assigned.
 */
#include "Classes/Support/UserFolderPath.h"

QString userFolderPath;
