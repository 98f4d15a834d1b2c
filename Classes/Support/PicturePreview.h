#pragma once

#include <QString>

// Where the small preview of a picture lies: beside the picture, named by the picture's name
// without its extension followed by "P.jpg" ("x.jpg" -> "xP.jpg", "x.png" -> "xP.jpg"), so a
// preview never takes the place of the picture it shows, whatever the picture is called.
class PicturePreview {
  public:
    // The longest side of a preview in pixels: a chat shows a picture no larger, in points.
    static constexpr int kSide = 160;

    static QString pathFor(const QString& picturePath);
    // The picture a chat shows for the received picture at `picturePath`: its preview, written
    // beside it (pathFor) when the picture is larger than kSide on its longer side, else the
    // picture itself (also when it cannot be read or the preview cannot be written). The picture is
    // decoded at the preview's size where its format allows (uikit::Image), so that a chat never
    // decodes more than a preview of it.
    static QString shownPathFor(const QString& picturePath);
};
