#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace foundation {

// A file of the program's own that it cannot read is kept beside itself under a name that says
// so ("<name>.unreadable-<date>-<time>"), never removed or written over, so that a person can
// look at it or bring it back. Every file kept aside is logged and posted as a notice.
class UnreadableFile {
  public:
    // Posted, on the thread that kept the file aside, with the keys below.
    static constexpr const char* KeptAsideNotification = "UnreadableFileKeptAside";
    static constexpr const char* PathKey = "path";      // where the file was
    static constexpr const char* KeptAsKey = "keptAs";  // where it is now
    static constexpr const char* ReasonKey = "reason";  // why it could not be read
    static constexpr const char* CopiedKey = "copied";  // true when a copy was kept

    // Renames `path` aside, with the files named `path` + each of `companions` (a database's
    // log, say) renamed alike beside it; returns the new path, or empty when the rename failed
    // (the files then stay as they are).
    static QString keepAside(const QString& path, const QString& reason,
                             const QStringList& companions = {});
    // Keeps a copy aside, for a file that is still read in part; returns the copy's path or
    // empty.
    static QString copyAside(const QString& path, const QString& reason);

    // What reading one of the program's property-list files found.
    struct PropertyListRead {
        std::optional<QVariant> value;  // none when the file is missing or was not read
        QString error;                  // why it was not read
        QString keptAs;                 // where an unreadable file now is
    };
    // Reads a property-list file whose top level is of type `topLevel`. A file whose bytes are
    // no such list is kept aside; one that cannot be opened at all (no permission, an I/O
    // error) stays where it is.
    static PropertyListRead readPropertyList(const QString& path, QMetaType::Type topLevel);
};

}  // namespace foundation
