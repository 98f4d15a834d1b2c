/*
 * Tests of SendImageController, the screen that previews a picture before it is sent and offers a
 * full-size and a compressed send. PreviewScreen builds a chat under a navigation controller and
 * shows the preview on it, pushed for a camera picture or presented for a library one. Its
 * temporary folder and stopped clock make the written file names predictable. Each test presses a
 * button on that screen, or reads the button titles. It then checks what SentFiles received, which
 * files landed in the folder and whether the screen closed.
 */
#include <gtest/gtest.h>

#include "Classes/Chat/SendImageController.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/Window.h"
#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utility>
#include <vector>

namespace {

// Stem of every file the controller writes under the clock PreviewScreen holds still; a preview
// adds "P" before ".jpg".
const QString kStamp = QStringLiteral("20260307211530123");

// A picture with some detail in it, as a camera gives.
uikit::Image photo(const QSize& size) {
    // The detail keeps the JPEG encodings from being trivially small, so the compressed data can
    // come out smaller than the full one, as the second test expects.
    QImage pixels(size, QImage::Format_RGB32);
    QPainter painter(&pixels);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(pixels.rect(), sky);
    painter.setBrush(QColor(250, 240, 90));
    painter.setPen(Qt::NoPen);
    // The sun is centred at 70% across and 30% down, with a radius of a sixth of the width.
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.width() / 6.0,
                        size.width() / 6.0);
    painter.setBrush(QColor(40, 110, 60));
    painter.drawRect(QRectF(0, size.height() * 0.7, size.width(), size.height() * 0.3));
    return uikit::Image(pixels);
}

// Records every delegate call in order, so a test can require exactly one send with its picture
// and preview paths.
struct SentFiles : SendImageControllerDelegate {
    void sendImageFile(const QString& imagePath, const QString& preViewPath) override {
        sends.emplace_back(imagePath, preViewPath);
    }
    std::vector<std::pair<QString, QString>> sends;
};

// A chat screen in a navigation controller that shows the preview of `picture` as it came from
// the camera (pushed) or the library (presented in a navigation controller of its own), with
// the user's folder in a fresh place and the clock standing still.
struct PreviewScreen {
    // The clock source is set before the picture and buttons exist, so anything the controller
    // names from the time uses kStamp.
    PreviewScreen(const uikit::Image& picture, bool fromCamera, const QString& file = {}) {
        QDir(home.path()).mkpath(QStringLiteral("SourceFolder"));
        foundation::Clock::setSource(
            [] { return QDateTime(QDate(2026, 3, 7), QTime(21, 15, 30, 123), Qt::LocalTime); });
        chat->setTitle(QStringLiteral("聊天"));
        navigation->showInHost(&window);
        window.makeKeyAndVisible();
        preview->setOrigImage(picture);
        preview->setOrigImageFile(file);
        preview->setDelegate(&sent);
        preview->setImageFromCamera(fromCamera);
        // Camera pictures sit on the chat's own stack; library pictures get a modal navigation
        // controller, and closed() covers both ways back.
        if (fromCamera)
            navigation->pushViewController(preview, false);
        else
            chat->presentModalViewController(new uikit::NavigationController(preview), false);
    }
    // Clearing the source gives later tests the real clock again.
    ~PreviewScreen() { foundation::Clock::setSource({}); }

    uikit::PanelButton* button(int tag) const {
        // The static_cast assumes the tagged view is a PanelButton; a missing tag yields null.
        return static_cast<uikit::PanelButton*>(preview->view()->viewWithTag(tag));
    }
    QString folder() const { return QDir(home.path()).filePath("SourceFolder"); }
    // Lists files only, sorted by name, so the counts ignore folders.
    QStringList written() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    bool closed() const {
        return navigation->topViewController() == chat && chat->modalViewController() == nullptr;
    }

    QTemporaryDir home;
    uikit::Window window;
    uikit::ViewController* chat = new uikit::ViewController;
    uikit::NavigationController* navigation = new uikit::NavigationController(chat);
    // Members initialise in declaration order, so home already has a path when folder() runs here;
    // QPointer reads null once the controller is deleted.
    QPointer<SendImageController> preview = new SendImageController(folder());
    SentFiles sent;
};

TEST(SendImageControllerTest, EachSendWritesThePictureAndAPreviewAndClosesTheScreen) {
    struct Case {
        const char* name;
        QSize picture;
        bool fromCamera;
        int buttonTag;
        QSize written;
        std::optional<QSize> preview;
    };
    // Worked sizes: 640x480 keeps its size with a 128x96 preview, the long side scaled to 128.
    // 2448x3264 compressed becomes 480x640, the long side 640, with a 120x160 preview. 100x100
    // gets no preview file.
    const Case cases[] = {
        {"small picture, full size",
         {640, 480},
         true,
         SendImageController::OrigButtonTag,
         {640, 480},
         QSize(128, 96)},
        {"camera picture, full size",
         {2448, 3264},
         true,
         SendImageController::OrigButtonTag,
         {2448, 3264},
         QSize(96, 128)},
        {"camera picture, compressed",
         {2448, 3264},
         false,
         SendImageController::CompButtonTag,
         {480, 640},
         QSize(120, 160)},
        {"picture no larger than a preview",
         {100, 100},
         false,
         SendImageController::OrigButtonTag,
         {100, 100},
         std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PreviewScreen screen(photo(row.picture), row.fromCamera);
        ASSERT_TRUE(screen.button(row.buttonTag)->isEnabled());
        QTest::mouseClick(screen.button(row.buttonTag), Qt::LeftButton);

        const QString picturePath = QDir(screen.folder()).filePath(kStamp + ".jpg");
        // Without a preview, the delegate is handed the picture path for both arguments.
        const QString previewPath =
            row.preview ? QDir(screen.folder()).filePath(kStamp + "P.jpg") : picturePath;
        ASSERT_EQ(screen.sent.sends.size(), 1u);
        EXPECT_EQ(screen.sent.sends[0], std::make_pair(picturePath, previewPath));
        EXPECT_EQ(QImage(picturePath).size(), row.written);
        if (row.preview)
            EXPECT_EQ(QImage(previewPath).size(), *row.preview);
        // Counting the folder shows nothing beyond the picture and its preview was written.
        EXPECT_EQ(screen.written().size(), row.preview ? 2 : 1);
        EXPECT_TRUE(screen.closed());
    }
}

TEST(SendImageControllerTest, TheButtonsShowTheSizeOfEachEncodingAndASmallPictureHasNoCompression) {
    {
        SCOPED_TRACE("640 x 480");
        PreviewScreen screen(photo({640, 480}), true);
        const QByteArray& orig = screen.preview->origImageData();
        // Equal addresses from two calls show one stored buffer is returned, not a new array each
        // time.
        EXPECT_EQ(&screen.preview->compImageData(), &screen.preview->compImageData());
        // For a picture this small the compressed data equals the original, so both titles show
        // one size and compression is switched off.
        EXPECT_EQ(screen.preview->compImageData(), orig);
        const QString size = SendImageController::sizeText(orig.size());
        EXPECT_EQ(screen.button(SendImageController::OrigButtonTag)->title(),
                  "原图发送(" + size + ")");
        EXPECT_EQ(screen.button(SendImageController::CompButtonTag)->title(),
                  "压缩发送(" + size + ")");
        // A disabled button sends nothing.
        EXPECT_FALSE(screen.button(SendImageController::CompButtonTag)->isEnabled());
        QTest::mouseClick(screen.button(SendImageController::CompButtonTag), Qt::LeftButton);
        EXPECT_TRUE(screen.sent.sends.empty());
        EXPECT_FALSE(screen.closed());
    }
    {
        SCOPED_TRACE("2448 x 3264");
        PreviewScreen screen(photo({2448, 3264}), true);
        const QByteArray& comp = screen.preview->compImageData();
        // The 2448x3264 picture compresses to 480x640 and fewer bytes than the full encoding.
        EXPECT_EQ(QImage::fromData(comp).size(), QSize(480, 640));
        EXPECT_LT(comp.size(), screen.preview->origImageData().size());
        EXPECT_EQ(screen.button(SendImageController::CompButtonTag)->title(),
                  "压缩发送(" + SendImageController::sizeText(comp.size()) + ")");
    }
}

// The full-size button offers what it sends: the picked file itself when the receiver shows its
// kind, under that kind's name; else the picture as JPEG, of the size shown.
TEST(SendImageControllerTest, TheFullSizeSendIsThePickedFileWhenTheReceiverShowsItsKind) {
    struct Case {
        const char* format;
        const char* sentSuffix;  // null: the picked bytes are not what is sent
    };
    // png, jpg, gif and bmp files go out byte for byte under their own suffix; ppm is re-encoded
    // as JPEG.
    const Case cases[] = {
        {"png", "png"}, {"jpg", "jpg"}, {"gif", "gif"}, {"bmp", "bmp"}, {"ppm", nullptr},
    };
    // Qt writes no GIF: one of a single pixel, made by hand.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        QTemporaryDir picked;
        const QString file = picked.filePath(QStringLiteral("picked.") + c.format);
        if (QByteArray(c.format) == "gif") {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly) && made.write(gif) == gif.size());
        } else {
            ASSERT_TRUE(photo({300, 200}).qImage().save(file, c.format));
        }
        QFile pickedFile(file);
        ASSERT_TRUE(pickedFile.open(QIODevice::ReadOnly));
        const QByteArray pickedBytes = pickedFile.readAll();
        const uikit::Image picture{QImage(file)};
        ASSERT_FALSE(picture.isNull());
        PreviewScreen screen(picture, true, file);
        // The title is read before the click and later matched against the size of the file
        // actually sent.
        const QString offered = screen.button(SendImageController::OrigButtonTag)->title();
        QTest::mouseClick(screen.button(SendImageController::OrigButtonTag), Qt::LeftButton);

        ASSERT_EQ(screen.sent.sends.size(), 1u);
        const QString sentPath = screen.sent.sends[0].first;
        QFile sentFile(sentPath);
        ASSERT_TRUE(sentFile.open(QIODevice::ReadOnly));
        const QByteArray sent = sentFile.readAll();
        EXPECT_EQ(offered, "原图发送(" + SendImageController::sizeText(sent.size()) + ")");
        if (c.sentSuffix != nullptr) {
            EXPECT_EQ(sent, pickedBytes) << "the picked file is not what goes";
            EXPECT_EQ(QFileInfo(sentPath).suffix(), c.sentSuffix);
        } else {
            EXPECT_EQ(QFileInfo(sentPath).suffix(), "jpg");
            EXPECT_EQ(QImage::fromData(sent, "JPEG").size(), QSize(300, 200));
        }
        // A preview beside a larger picture; a small one is its own preview.
        const QString preview = screen.sent.sends[0].second;
        // Only the width is compared: 300 wide is over the side, so the preview is 128 by
        // 200*128/300 = 85.3, kept as 85.
        if (picture.size().width() > SendImageController::OrigPreviewSide)
            EXPECT_EQ(QImage(preview).size(), QSize(128, 85));
        else
            EXPECT_EQ(preview, sentPath);
    }
}

TEST(SendImageControllerTest, SizesAreShownInKilobytesBelow1024AndInMegabytesFromThere) {
    // Below 1048576 bytes the text is kilobytes with two decimals: 1536/1024 gives 1.50, and
    // 1048575 rounds to 1024.00KB yet stays in KB; from 1048576 it is megabytes, 2621440 giving
    // 2.50MB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0.00KB"},       {1536, "1.50KB"},    {1048575, "1024.00KB"},
        {1048576, "1.00MB"}, {2621440, "2.50MB"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(SendImageController::sizeText(bytes), shown) << bytes;
}

TEST(SendImageControllerTest, CancelClosesTheScreenAndWritesNothing) {
    for (bool fromCamera : {true, false}) {
        SCOPED_TRACE(fromCamera ? "camera" : "library");
        PreviewScreen screen(photo({640, 480}), fromCamera);
        // Cancel is the right button of whichever navigation controller shows the preview, whose
        // bar is translucent while it does.
        uikit::NavigationController* shownIn = screen.preview->navigationController();
        ASSERT_NE(shownIn, nullptr);
        EXPECT_TRUE(shownIn->navigationBar()->isTranslucent());
        QTest::mouseClick(shownIn->navigationBar()->rightButton(), Qt::LeftButton);
        EXPECT_TRUE(screen.closed());
        EXPECT_TRUE(screen.sent.sends.empty());
        EXPECT_TRUE(screen.written().isEmpty());
        // After the preview is popped, the chat's bar is opaque again.
        if (fromCamera)
            EXPECT_FALSE(screen.navigation->navigationBar()->isTranslucent());
    }
}

TEST(SendImageControllerTest, Screenshot) {
    PreviewScreen screen(photo({1200, 1600}), true);
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.window, "send_image_preview",
                                               {screen.preview->view()}));
}

}  // namespace
