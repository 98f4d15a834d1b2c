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

// A ".jpg" picture larger than a preview on its longer side is shown through a preview written
// beside it; any other is shown itself, and nothing is overwritten.
TEST(PicturePreviewTest, ALargeJpegIsShownThroughAPreviewBesideIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = writeImage(dir, "large.jpg", 320, 240);
    const QString tall = writeImage(dir, "tall.jpg", 100, 400);
    const QString small = writeImage(dir, "small.jpg", 100, 80);
    const QString odd = writeImage(dir, "odd.jpeg", 320, 240);

    EXPECT_EQ(PicturePreview::shownPathFor(large), dir.filePath("largeP.jpg"));
    EXPECT_EQ(QImage(dir.filePath("largeP.jpg")).size(), QSize(160, 120));
    EXPECT_EQ(QImage(large).size(), QSize(320, 240));
    EXPECT_EQ(PicturePreview::shownPathFor(tall), dir.filePath("tallP.jpg"));
    EXPECT_EQ(QImage(dir.filePath("tallP.jpg")).size(), QSize(40, 160));
    EXPECT_EQ(PicturePreview::shownPathFor(small), small);
    // A name without ".jpg" has no preview name: the image itself is shown, never overwritten.
    EXPECT_EQ(PicturePreview::shownPathFor(odd), odd);
    EXPECT_EQ(QImage(odd).size(), QSize(320, 240));
    EXPECT_EQ(PicturePreview::shownPathFor(dir.filePath("missing.jpg")),
              dir.filePath("missing.jpg"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);
    // A folder whose name holds ".jpg" keeps its name: the preview lies beside the image.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pics.jpg"));
    const QString inFolder = writeImage(dir, "pics.jpg/large.jpg", 320, 240);
    EXPECT_EQ(PicturePreview::shownPathFor(inFolder), dir.filePath("pics.jpg/largeP.jpg"));
    EXPECT_EQ(QImage(dir.filePath("pics.jpg/largeP.jpg")).size(), QSize(160, 120));
}

}  // namespace
