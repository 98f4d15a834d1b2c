/*
 * Tests the image picker, which presents a QFileDialog over a window. Choosing a file reads it and
 * either passes the picture to the finish callback under `OriginalImageKey`, or counts a cancel
 * and shows the refusal reason in an alert. `PickerFixture` points the picker at a temporary
 * folder and records pictures and cancels. `choose` presents the dialog, selects a path and
 * accepts it as the Open button would. After a pick the picker releases its dialog, so `dialog()`
 * returns null.
 */
#include <gtest/gtest.h>

#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/View.h"
#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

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
        // The dialog opens in the temporary folder, where each test saves its files.
        picker.setDirectory(folder.path());
        picker.setOnFinishPicking([this](const QVariantMap& info) {
            picked.push_back(info.value(ImagePickerController::OriginalImageKey).value<QImage>());
        });
        picker.setOnCancel([this] { ++cancels; });
    }

    void choose(const QString& path) {
        picker.present(&window);
        // Inside a void helper, a failed ASSERT only returns from `choose`. The calling test then
        // continues and fails on its own checks.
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
    // Once the picture is handed on, the picker no longer holds a dialog.
    EXPECT_EQ(fixture.picker.dialog(), nullptr);
}

// Without a folder set, the chooser opens in the user's pictures folder, or in the home folder
// when there is none; never in the program's working folder.
TEST(ImagePickerControllerTest, OpensInThePicturesFolderOrElseTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray keptHome = qgetenv("HOME");
    const QByteArray keptConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // With `HOME` pointing at an empty temporary folder and the config folder unset, the folder
    // lookups follow the temporary `HOME` alone.
    qunsetenv("XDG_CONFIG_HOME");
    uikit::View window{QRectF(0, 0, 320, 480)};
    window.show();
    // The pass without a pictures folder must come first, because the second pass creates the
    // folder and leaves it in place.
    for (const bool hasPictures : {false, true}) {
        SCOPED_TRACE(hasPictures ? "with a pictures folder" : "without one");
        if (hasPictures)
            ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
        ImagePickerController picker;
        picker.present(&window);
        ASSERT_NE(picker.dialog(), nullptr);
        EXPECT_EQ(picker.dialog()->directory().absolutePath(),
                  hasPictures ? QDir(home.path()).filePath(QStringLiteral("Pictures"))
                              : QDir(home.path()).absolutePath());
        // Closes the dialog before the next pass presents a new one.
        picker.dismiss();
    }
    qputenv("HOME", keptHome);
    // `isNull` tells an unset variable from an empty one, so a variable that was unset is left
    // unset.
    if (!keptConfig.isNull())
        qputenv("XDG_CONFIG_HOME", keptConfig);
}

// The chooser opens where the window is and as large, and shows its files, the file name and
// its buttons within that size.
TEST(ImagePickerControllerTest, TheChooserOpensOverTheWindowAtItsSize) {
    PickerFixture fixture;
    // The window is moved off the origin so the geometry check tests the dialog's position as well
    // as its size.
    fixture.window.move(40, 30);
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(fixture.folder.filePath(QStringLiteral("sunset-on-the-bay.png"))));
    fixture.picker.present(&fixture.window);
    QFileDialog* dialog = fixture.picker.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->geometry(), fixture.window.geometry());
    auto* files = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    // The dialog fills its file list asynchronously, so the test waits for the single saved
    // picture to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) == 1; }));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(mireval::test::screenshotShows(dialog, "picture-chooser-window-size",
                                               {files, name, buttons}));
    dialog->reject();
}

// A file that cannot serve is refused with its reason shown over the window.
TEST(ImagePickerControllerTest, AFileThatIsNoPictureOrTooLargeIsRefusedWithItsReason) {
    PickerFixture fixture;
    const QString text = fixture.folder.filePath(QStringLiteral("notes.jpg"));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("a shopping list, not a picture\n");
    textFile.close();
    // A bitmap's header that declares 12000 x 9000 pixels (which the file does not hold).
    const QString huge = fixture.folder.filePath(QStringLiteral("huge.bmp"));
    // A bitmap header of 54 bytes: a 14-byte file header followed by a 40-byte info header.
    // Everything not set below stays zero.
    QByteArray header(54, '\0');
    // Writes `value` little-endian into `bytes` bytes, starting at offset `at`.
    const auto put = [&](int at, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + i] = char((value >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    // The declared file size, 54 + 12000 x 9000 x 3 = 324,000,054, still fits in 32 bits. The 108
    // million pixels exceed the 67 million allowed.
    put(2, 54 + 12000u * 9000u * 3u, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 12000, 4);
    put(22, 9000, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    QFile hugeFile(huge);
    ASSERT_TRUE(hugeFile.open(QIODevice::WriteOnly));
    hugeFile.write(header);
    hugeFile.close();

    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {text, QStringLiteral("The file is not a picture.")},
        {huge,
         QStringLiteral("The picture is too large: 12000 x 9000 pixels, at most 67 million.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QImage picture;
        // The reason comes straight from `readPicture`, and the alert must show the same text.
        EXPECT_EQ(ImagePickerController::readPicture(c.path, &picture), c.reason);
        const int cancels = fixture.cancels;
        fixture.choose(c.path);
        EXPECT_EQ(fixture.cancels, cancels + 1);
        auto* alert = fixture.window.findChild<uikit::AlertView*>("pictureRefusedAlert");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.reason);
        EXPECT_TRUE(mireval::test::screenshotShows(&fixture.window, "picker-refused", {alert}));
        // The guard turns null if dismissing the alert deletes it, and deleting null does nothing.
        const QPointer<uikit::AlertView> shown = alert;
        alert->dismissWithClickedButtonIndex(0, false);
        delete shown.data();
    }
    EXPECT_TRUE(fixture.picked.empty());
}

TEST(ImagePickerControllerTest, ClosingOrPickingANonPictureCancels) {
    PickerFixture fixture;
    QString notAPicture = fixture.folder.filePath(QStringLiteral("notes.png"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    fixture.picker.present(&fixture.window);
    // Closing the dialog is the first cancel. The unreadable file picked next is the second.
    fixture.picker.dialog()->reject();
    fixture.choose(notAPicture);

    EXPECT_TRUE(fixture.picked.empty());
    EXPECT_EQ(fixture.cancels, 2);
    EXPECT_FALSE(
        ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
}

}  // namespace
