#pragma once

#include <QString>

// The current user's folder inside the documents folder (named by the MD5 text of the own
// phone number), set at login; it holds the database and the media folders. Empty before the
// first login: the database then lives in the documents folder itself.
extern QString userFolderPath;
