#pragma once

#include <QString>

// Where the small preview of a picture lies: beside the picture, named by the picture's name
// without its extension followed by "P.jpg" ("x.jpg" -> "xP.jpg", "x.png" -> "xP.jpg"), so a
// preview never takes the place of the picture it shows, whatever the picture is called.
class PicturePreview {
  public:
    static QString pathFor(const QString& picturePath);
};
