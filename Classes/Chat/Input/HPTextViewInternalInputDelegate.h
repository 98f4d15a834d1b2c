#pragma once

#include <QString>

// Told by the inner text view of the chat input that a copied file was pasted.
class HPTextViewInternalInputDelegate {
  public:
    virtual ~HPTextViewInternalInputDelegate() = default;
    // `path` of a copied picture (`fileType` 1) or voice clip (2).
    virtual void sendCopyFile(const QString& path, int fileType) = 0;
};
