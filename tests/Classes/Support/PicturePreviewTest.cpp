#include <gtest/gtest.h>

#include "Classes/Support/PicturePreview.h"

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

}  // namespace
