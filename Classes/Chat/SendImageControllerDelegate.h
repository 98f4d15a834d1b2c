#pragma once

#include <QString>

// Told by the picture preview screen which files to send.
class SendImageControllerDelegate {
  public:
    virtual ~SendImageControllerDelegate() = default;
    // The picture written for sending and its small preview beside it (the picture's own path
    // when the picture is small enough to be its own preview).
    virtual void sendImageFile(const QString& /*imagePath*/, const QString& /*preViewPath*/) {}
};
