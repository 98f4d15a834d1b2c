#pragma once

#include <QString>

class DBManager;

// Cleans the message history: every message row goes, every conversation's unread count and
// preview are cleared (the system account stays listed), and then the files the messages kept in
// the user's voice and media folders. The rows go first, in one save, so a crash in between
// leaves files nobody points at rather than rows pointing at missing files. Main thread only.
class HistoryWriter {
  public:
    explicit HistoryWriter(DBManager& store) : store_(store) {}

    // Cleans the history of the account whose folder is `userFolder`; false when the rows could
    // not be removed (the files are then left alone) or a folder could not be emptied.
    bool cleanHistory(const QString& userFolder);

    // The folders of `userFolder` whose files belong to messages.
    static const char* const MessageFolders[2];

  private:
    // Moves `folder` aside, makes it anew, empty, and removes what was moved; false when it could
    // not be moved (it is then left as it was).
    static bool emptyFolder(const QString& folder);

    DBManager& store_;
};
