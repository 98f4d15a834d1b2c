#pragma once

#include <QString>

// What a ZipArchive asks of its owner while unpacking; both operations are optional.
class ZipArchiveDelegate {
  public:
    virtual ~ZipArchiveDelegate() = default;
    // Whether an existing file may be replaced (asked only without the overwrite flag).
    virtual bool OverWriteOperation(const QString& file) { return true; }
    // A problem met while unpacking.
    virtual void ErrorMessage(const QString& message) {}
};
