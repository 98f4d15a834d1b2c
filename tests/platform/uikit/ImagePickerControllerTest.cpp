#include <gtest/gtest.h>

#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/View.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>

namespace {

using uikit::ImagePickerController;

struct PickerFixture {
    QTemporaryDir folder;
    uikit::View window{QRectF(0, 0, 320, 480)};
    ImagePickerController picker;
    std::vector<QImage> picked;
    int cancels = 0;

    PickerFixture() {
        window.show();
        picker.setDirectory(folder.path());
        picker.setOnFinishPicking([this](const QVariantMap& info) {
            picked.push_back(info.value(ImagePickerController::OriginalImageKey).value<QImage>());
        });
        picker.setOnCancel([this] { ++cancels; });
    }

    void choose(const QString& path) {
        picker.present(&window);
        ASSERT_NE(picker.dialog(), nullptr);
        EXPECT_TRUE(picker.dialog()->isVisible());
        picker.dialog()->selectFile(path);
        // What the dialog's Open button does.
        static_cast<QDialog*>(picker.dialog())->accept();
    }
};

TEST(ImagePickerControllerTest, HandsOnThePickedPicture) {
    PickerFixture fixture;
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QString path = fixture.folder.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(path));

    fixture.choose(path);

    ASSERT_EQ(fixture.picked.size(), 1u);
    EXPECT_EQ(fixture.picked[0].size(), QSize(30, 20));
    EXPECT_EQ(fixture.picked[0].pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(fixture.cancels, 0);
    EXPECT_EQ(fixture.picker.dialog(), nullptr);
}

TEST(ImagePickerControllerTest, ClosingOrPickingANonPictureCancels) {
    PickerFixture fixture;
    QString notAPicture = fixture.folder.filePath(QStringLiteral("notes.png"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    fixture.picker.present(&fixture.window);
    fixture.picker.dialog()->reject();
    fixture.choose(notAPicture);

    EXPECT_TRUE(fixture.picked.empty());
    EXPECT_EQ(fixture.cancels, 2);
    EXPECT_FALSE(
        ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
}

}  // namespace
