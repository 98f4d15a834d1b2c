#pragma once

#include <QString>

// The current user's folder inside the documents folder (named by the MD5 text of the own
// phone number), set at login; it holds the database and the media folders. Empty before the
// first login: the database then lives in the documents folder itself.
extern QString userFolderPath;

// The folder the core keeps voice clips and downloads in (its file folder): "SourceFolder" in
// the user's folder, ending in a slash as the core requires.
QString userMediaFolder();
