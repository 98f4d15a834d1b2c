#pragma once

#include <QString>

namespace foundation {

// The folder that holds the program's files: $MIREVAL_HOME, else $XDG_DATA_HOME/mireval,
// else ~/.local/share/mireval.
class DocumentsFolder {
  public:
    // The folder's path, created (owner-only) when missing; read from the environment each time.
    static QString path();
    // A file or folder name inside the documents folder.
    static QString pathFor(const QString& name);
};

}  // namespace foundation
