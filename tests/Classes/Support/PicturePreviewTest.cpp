#include <gtest/gtest.h>

#include "Classes/Support/PicturePreview.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace {

// The preview is named by the picture's name without its extension, in the picture's folder,
// so that it never takes the picture's own path.
TEST(PicturePreviewTest, ThePreviewIsNamedByThePicturesStemBesideIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"/u/SourceFolder/20260307211530123.jpg", "/u/SourceFolder/20260307211530123P.jpg"},
        {"/u/SourceFolder/photo.png", "/u/SourceFolder/photoP.jpg"},
        {"/u/SourceFolder/photo.JPG", "/u/SourceFolder/photoP.jpg"},
        {"/u/SourceFolder/photo", "/u/SourceFolder/photoP.jpg"},
        {"/u/SourceFolder/a.b.jpeg", "/u/SourceFolder/a.bP.jpg"},
        {"/u/pics.jpg/photo.jpg", "/u/pics.jpg/photoP.jpg"},
        {"/u/SourceFolder/photoP.jpg", "/u/SourceFolder/photoPP.jpg"},
    };
    for (const auto& [picture, preview] : cases)
        EXPECT_EQ(PicturePreview::pathFor(picture), preview) << picture;
}

QString writeImage(const QTemporaryDir& dir, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
}

// A picture larger than a preview on its longer side is shown through a preview written beside
// it, whatever its format; a smaller one is shown itself, and nothing is overwritten.
TEST(PicturePreviewTest, ALargePictureIsShownThroughAPreviewBesideIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = writeImage(dir, "large.jpg", 320, 240);
    const QString tall = writeImage(dir, "tall.jpg", 100, 400);
    const QString small = writeImage(dir, "small.jpg", 100, 80);
    const QString other = writeImage(dir, "other.jpeg", 320, 240);
    QImage grey(1200, 300, QImage::Format_Grayscale8);
    grey.fill(90);
    const QString png = dir.filePath("grey.png");
    ASSERT_TRUE(grey.save(png));

    const struct {
        QString picture;
        QString shown;
        QSize previewSize;
    } cases[] = {
        {large, dir.filePath("largeP.jpg"), QSize(160, 120)},
        {tall, dir.filePath("tallP.jpg"), QSize(40, 160)},
        {other, dir.filePath("otherP.jpg"), QSize(160, 120)},
        {png, dir.filePath("greyP.jpg"), QSize(160, 40)},
        {small, small, QSize(100, 80)},
        {dir.filePath("missing.jpg"), dir.filePath("missing.jpg"), QSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture.toStdString());
        EXPECT_EQ(PicturePreview::shownPathFor(c.picture), c.shown);
        EXPECT_EQ(QImage(c.shown).size(), c.previewSize);
    }
    EXPECT_EQ(QImage(large).size(), QSize(320, 240));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 9);
    // A folder whose name holds ".jpg" keeps its name: the preview lies beside the image.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pics.jpg"));
    const QString inFolder = writeImage(dir, "pics.jpg/large.jpg", 320, 240);
    EXPECT_EQ(PicturePreview::shownPathFor(inFolder), dir.filePath("pics.jpg/largeP.jpg"));
    EXPECT_EQ(QImage(dir.filePath("pics.jpg/largeP.jpg")).size(), QSize(160, 120));
}

}  // namespace
