#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QRectF;

namespace uikit {

// A picture with a size in points: the pixels of a QImage at a scale (2 for "@2x" files),
// optionally stretchable, in which case it is drawn as nine slices (corners kept, edges and
// centre stretched). An image without pixels is null.
class Image {
  public:
    Image() = default;
    explicit Image(const QImage& pixels, double scale = 1);

    // The image `name` from the resource folders ("name.png", "name@2x.png", "name"); null
    // when there is none. Found images are kept for the next call.
    static Image named(const QString& name);
    // The most pixels a picture may declare and still be decoded (8192 x 8192): pictures come
    // from peers and the service, and a small file can declare a size whose pixels would not
    // fit in memory.
    static constexpr qint64 MaxPixels = qint64(8192) * 8192;

    // The image in the file at `path`, no larger than 2048 x 2048 pixels (more than the window
    // shows of a picture at any scale); null when it cannot be read or declares more than
    // MaxPixels. "@2x" files get scale 2.
    static Image withContentsOfFile(const QString& path);
    // The same, no larger than `maxPixels` (in proportion, never enlarged), so that a large
    // picture costs only the memory of what is shown: a JPEG is decoded at that size, a PNG
    // row by row into it; a picture of another format is decoded whole, then reduced, and is
    // refused when it declares more than 2048 x 2048 pixels.
    static Image withContentsOfFile(const QString& path, const QSize& maxPixels);
    // The image encoded in `data` (PNG, JPEG, ...), bounded as withContentsOfFile(path) is;
    // null when it cannot be decoded or declares more than MaxPixels.
    static Image withData(const QByteArray& data, double scale = 1);

    // Where named images are looked up, in order. By default: the main bundle's resource
    // folder, then the build's and the source tree's resources/. Setting them (an empty list:
    // back to those) empties the kept images.
    static QStringList resourceFolders();
    static void setResourceFolders(const QStringList& folders);

    bool isNull() const { return pixels_.isNull(); }
    // The size in points.
    QSizeF size() const;
    double scale() const { return scale_; }
    const QImage& qImage() const { return pixels_; }

    // A copy drawn stretched: `leftCap` points on the left and `topCap` on the top stay as they
    // are, as do as many on the right and bottom less one; the one column and row between
    // stretch. A cap of 0 stretches the whole image along that axis.
    Image stretchableImage(int leftCap, int topCap) const;
    // A copy with premultiplied alpha, which painting blends fastest, converted on the calling
    // thread (Qt converts a large image on its thread pool, whose threads must start first).
    Image premultiplied() const;
    bool isStretchable() const { return leftCap_ > 0 || topCap_ > 0; }
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    // Draws the image into `rect` (nine slices when stretchable, else scaled to fill it). A
    // stretchable image drawn again at a small size (a badge's) it was drawn at, on whole
    // device pixels, copies the slices it kept from then (the last four sizes, shared by the
    // copies of this image); the pixels are those the slices give.
    void drawInRect(QPainter& painter, const QRectF& rect, double opacity = 1) const;
    // Whether a picture copied through `painter` blends each pixel as drawing its content
    // directly would: full opacity, normal blending, no clip of the painter's own, and Qt's
    // raster engine painting on a 32-bit image. The transform is the caller's to check.
    static bool copiesAsDrawn(const QPainter& painter);
    // Draws the image at its size with its top left at `point`.
    void drawAtPoint(QPainter& painter, const QPointF& point) const;

    // The image redrawn at `size` points (scale 1).
    Image scaledToSize(const QSizeF& size) const;
    // The image with its corners rounded to `radius` points (transparent outside).
    Image roundedImage(double radius) const;

    // The image as JPEG of `quality` between 0 (smallest) and 1 (best).
    QByteArray jpegData(double quality) const;
    QByteArray pngData() const;

  private:
    // The stretched pictures drawn at the last few sizes.
    struct StretchedPictures;

    QImage pixels_;
    double scale_ = 1;
    int leftCap_ = 0;
    int topCap_ = 0;
    // Made by stretchableImage and shared by its copies, so they go with the last view that
    // holds the image.
    std::shared_ptr<StretchedPictures> stretched_;
};

}  // namespace uikit
