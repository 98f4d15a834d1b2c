// The photo browser over a real database: a conversation's pictures and an album's photos paged
// three at a time, missing pictures fetched through the client with their progress and swapped
// in when stored, cancel and save, zoom, deletion, untrusted files, and the chat screen's
// picture tap that opens it.
#include "Classes/Profile/PhotoScrollViewController.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QWheelEvent>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Bridges/PhotoUploadResult.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Cells/UploadProgressView.h"
#include "platform/uikit/Button.h"
#include "Classes/Profile/KTPhotoView.h"
#include "Classes/Profile/PhotoDataSource.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/SavedPhotosAlbum.h"
#include "tests/Classes/Chat/ChatSamples.h"
#include "tests/Classes/Chat/SingleChatScreenTest.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using foundation::localized;

// A model that also deletes, as an album the user edits would.
class DeletingSource : public PhotoDataSource {
  public:
    bool canDeleteImages() const override { return true; }
    void deleteImageAtIndex(int index) override {
        auto& photos = std::get<std::vector<UserPhotoInfoPtr>>(photoData);
        photos.erase(photos.begin() + index);
    }
};

class PhotoBrowserTest : public SingleChatScreenTest {
  protected:
    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
        SingleChatScreenTest::TearDown();
    }

    // A stored picture message from the peer, `secondsAgo` old.
    coredata::ManagedObjectPtr picture(const QVariantMap& values, int secondsAgo) {
        QVariantMap all{{"MessageType", 1}, {"MessageStatus", 3}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return message(kPeer, now.addSecs(-secondsAgo), all);
    }
    // A received picture whose full file is here.
    coredata::ManagedObjectPtr fullPicture(const QString& name, int secondsAgo,
                                           const QColor& tint = Qt::yellow) {
        const QString path = samples.picture(name, QSize(160, 120), tint);
        return picture({{"MessageText", path}, {"SendFilePath", path}}, secondsAgo);
    }
    std::shared_ptr<PhotoDataSource> chatSource(const coredata::ObjectList& messages) {
        auto source = std::make_shared<PhotoDataSource>();
        source->photoData = readOnly(messages);
        return source;
    }
    template <typename Source = PhotoDataSource>
    std::shared_ptr<Source> albumSource(std::vector<UserPhotoInfoPtr> photos) {
        auto source = std::make_shared<Source>();
        source->dataStyle = PhotoDataSource::AlbumPhotos;
        source->photoData = std::move(photos);
        return source;
    }
    UserPhotoInfoPtr album(const QString& hash, const QString& thumbnail = {},
                           const QString& full = {}) {
        auto info = std::make_shared<UserPhotoInfo>();
        info->userJid = kPeer;
        info->photoHash = hash;
        info->photoPath = thumbnail;
        info->photoHDPath = full;
        info->photoFileSize = 2048;
        return info;
    }

    // The browser pushed over a plain screen in a window of the phone's size.
    PhotoScrollViewController& browse(std::shared_ptr<PhotoBrowserDataSource> source,
                                      unsigned start = 0) {
        delete navigation;
        delete host;
        host = new uikit::View(QRectF(0, 0, 320, 480));
        root = new uikit::ViewController();
        root->setTitle("Album");
        navigation = new uikit::NavigationController(root);
        navigation->showInHost(host);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host));
        browser = new PhotoScrollViewController(client, std::move(source), start);
        navigation->pushViewController(browser, false);
        return *browser;
    }
    // The indexes of the pages that exist.
    std::vector<int> loadedPages() const {
        std::vector<int> pages;
        for (int index = 0; index < browser->photoCount(); ++index)
            if (browser->photoView(index))
                pages.push_back(index);
        return pages;
    }
    KTPhotoView* current() const { return browser->photoView(browser->currentIndex()); }
    QString rightTitle() const { return browser->rightButton()->title(); }
    void post(const char* name, const QVariantMap& info) {
        foundation::NotificationCenter::defaultCenter().post(name, nullptr, info);
    }
    bool browserShown() const { return navigation->topViewController() == browser; }

    ChatSamples samples;
    PhotoScrollViewController* browser = nullptr;
};

// Paging keeps the shown page and its neighbours only; the title counts, the buttons stop at
// the ends.
TEST_F(PhotoBrowserTest, PagesComeAndGoThreeAtATime) {
    coredata::ObjectList rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(fullPicture(QString("p%1.jpg").arg(i), 100 - i));

    struct Step {
        const char* what;
        std::function<void()> act;
        int index;
        std::vector<int> pages;
        bool previous, next;
    };
    auto& screen = browse(chatSource(rows), 4);
    const Step steps[] = {
        {"opened at the last", [] {}, 4, {3, 4}, true, false},
        {"previous", [&] { tap(screen.previousButton()); }, 3, {2, 3, 4}, true, true},
        {"scrolled to the first", [&] { screen.scrollToIndex(0); }, 0, {0, 1}, false, true},
        {"next", [&] { tap(screen.nextButton()); }, 1, {0, 1, 2}, true, true},
        {"two on", [&] { screen.scrollToIndex(3); }, 3, {2, 3, 4}, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(screen.currentIndex(), step.index);
        EXPECT_EQ(loadedPages(), step.pages);
        EXPECT_EQ(screen.title(), QString("%1 / 5").arg(step.index + 1));
        EXPECT_EQ(screen.previousButton()->isEnabled(), step.previous);
        EXPECT_EQ(screen.nextButton()->isEnabled(), step.next);
        EXPECT_EQ(current()->shownFile(), rows[size_t(step.index)]->value("SendFilePath"));
        EXPECT_EQ(current()->frame(), screen.frameForPageAtIndex(step.index));
    }
    EXPECT_EQ(rightTitle(), localized("SavePhontoLibray"));
    EXPECT_TRUE(client.calls.empty()) << "every picture was here";

    browse(chatSource({}));
    EXPECT_TRUE(loadedPages().empty());
    EXPECT_EQ(browser->scrollView()->contentSize().width(), browser->scrollView()->width());
}

// An incoming picture whose full file is pending: fetched, its preview shown under the progress,
// progress of other files ignored, and the full picture swapped in once the writer stores it.
TEST_F(PhotoBrowserTest, APendingChatPictureIsFetchedShownWithProgressAndSwappedIn) {
    const QString full = QDir(samples.folder()).filePath("b.jpg");
    const QString preview = samples.picture("bP.jpg", QSize(40, 30), Qt::blue);
    auto pending = picture({{"MessageStatus", 7},
                            {"MessageText", preview},
                            {"FileHashValue", "h-b"},
                            {"FileName", "b.jpg"},
                            {"FileSize", 9000}},
                           10);
    auto& screen = browse(chatSource({fullPicture("a.jpg", 20), pending}), 1);

    ASSERT_EQ(client.callsOf("download").size(), 1u);
    const auto call = client.callsOf("download")[0];
    EXPECT_EQ(call.to, kPeer.toStdString());
    EXPECT_EQ(call.hash, "h-b");
    EXPECT_EQ(call.value, "b.jpg");
    EXPECT_EQ(call.kind, 1);
    EXPECT_EQ(rightTitle(), localized("Cancel"));
    ASSERT_NE(current()->loadView(), nullptr);
    EXPECT_EQ(current()->shownFile(), preview) << "the preview while the picture comes";

    post(HanldeFileProgressNotification,
         {{"ProgressType", true}, {"FileHash", "other"}, {"SendSize", 10}, {"FileSize", 100}});
    EXPECT_EQ(current()->loadView()->percentageLabel()->text(), "");
    post(HanldeFileProgressNotification,
         {{"ProgressType", true}, {"FileHash", "h-b"}, {"SendSize", 45}, {"FileSize", 100}});
    EXPECT_EQ(current()->loadView()->percentageLabel()->text(), "45%");
    EXPECT_TRUE(mireval::test::screenshotShows(host, "photo_browser_downloading",
                                               {current(), current()->loadView()}));

    // The writer records the arrived file on the row and saves.
    samples.picture("b.jpg", QSize(320, 240), Qt::red);
    pending->setValue("SendFilePath", full);
    pending->setValue("MessageStatus", 3);
    ASSERT_TRUE(db().objectContext()->save(nullptr));
    EXPECT_EQ(current()->shownFile(), full);
    post(HanldeFileProgressNotification,
         {{"ProgressType", true}, {"FileHash", "h-b"}, {"SendSize", 9000}, {"FileSize", 9000}});
    EXPECT_EQ(current()->loadView(), nullptr);
    EXPECT_EQ(rightTitle(), localized("SavePhontoLibray"));
    EXPECT_EQ(screen.photoCount(), 2);

    // A pending neighbour, filled after the shown picture, leaves the button to the shown one.
    auto waiting = picture({{"MessageStatus", 7},
                            {"MessageText", preview},
                            {"FileHashValue", "h-n"},
                            {"FileName", "n.jpg"}},
                           5);
    browse(chatSource({fullPicture("m.jpg", 6), waiting}));
    EXPECT_EQ(client.callsOf("download").back().hash, "h-n");
    EXPECT_EQ(rightTitle(), localized("SavePhontoLibray"));
}

// The right button cancels a download and leaves, or saves the full picture to the album.
TEST_F(PhotoBrowserTest, TheRightButtonCancelsADownloadOrSavesThePicture) {
    const QString preview = samples.picture("cP.jpg", QSize(40, 30));
    browse(chatSource({picture({{"MessageStatus", 7},
                                {"MessageText", preview},
                                {"FileHashValue", "h-c"},
                                {"FileName", "c.jpg"}},
                               5)}));
    browser->rightButton()->trigger();
    ASSERT_EQ(client.callsOf("abort").size(), 1u);
    EXPECT_EQ(client.callsOf("abort")[0].hash, "h-c");
    EXPECT_FALSE(browserShown());

    auto row = fullPicture("d.jpg", 5, Qt::green);
    browse(chatSource({row}));
    browser->rightButton()->trigger();
    const QStringList saved = QDir(uikit::SavedPhotosAlbum::folder()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile original(row->value("SendFilePath").toString());
    QFile copy(QDir(uikit::SavedPhotosAlbum::folder()).filePath(saved[0]));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll()) << "the full picture, byte for byte";
    bool told = false;
    for (auto* alert : host->window()->findChildren<uikit::AlertView*>())
        told = told || (alert->isShowing() && alert->message() == "保存成功");
    EXPECT_TRUE(told);
    EXPECT_TRUE(browser->rightButton()->isEnabled());
    EXPECT_TRUE(browserShown());
}

// An album photo without its full picture: fetched once per record, its thumbnail under the
// progress, and the full picture taken in when the client stored it; a grid's thumbnail of the
// same photo or a failure leaves the page as it is.
TEST_F(PhotoBrowserTest, AnAlbumPhotoIsFetchedOnceAndTakenInWhenStored) {
    const QString thumbnail = samples.picture("t1.jpg", QSize(40, 40), Qt::blue);
    auto first = album("ph-1", thumbnail);
    auto second = album("ph-2", thumbnail);
    browse(albumSource({first, second}));

    auto photos = client.callsOf("photo");
    ASSERT_EQ(photos.size(), 2u) << "the neighbour is filled too";
    EXPECT_EQ(photos[0].to, kPeer.toStdString());
    EXPECT_EQ(photos[0].hash, "ph-1");
    EXPECT_EQ(photos[0].value, "2048");
    EXPECT_EQ(photos[0].kind, 0);
    EXPECT_TRUE(first->isLoading && second->isLoading);
    EXPECT_EQ(rightTitle(), localized("Cancel"));
    ASSERT_NE(current()->loadView(), nullptr);
    EXPECT_EQ(current()->shownFile(), thumbnail);

    post(UploadUserAvatatrNotification, {{"UploadResult", PhotoDownloadProgress},
                                         {"FileHash", "ph-1"},
                                         {"RecvSize", 512},
                                         {"FileSize", 2048}});
    EXPECT_EQ(current()->loadView()->percentageLabel()->text(), "25%");

    browse(albumSource({first, second}));
    EXPECT_EQ(client.callsOf("photo").size(), 2u) << "a loading record is not fetched again";
    EXPECT_EQ(current()->loadView(), nullptr);

    const QString gridThumb = samples.picture("grid.jpg", QSize(30, 30));
    post(UploadUserAvatatrNotification, {{"UploadResult", PhotoDownloaded},
                                         {"isHDImage", false},
                                         {"photoHash", "ph-1"},
                                         {"localPath", gridThumb}});
    EXPECT_TRUE(first->photoHDPath.isEmpty());

    const QString full = samples.picture("full1.jpg", QSize(300, 300), Qt::red);
    post(UploadUserAvatatrNotification, {{"UploadResult", PhotoDownloaded},
                                         {"isHDImage", true},
                                         {"photoHash", "ph-1"},
                                         {"localPath", full}});
    EXPECT_EQ(first->photoHDPath, full);
    EXPECT_FALSE(first->isLoading);
    EXPECT_EQ(current()->shownFile(), full);
    EXPECT_EQ(current()->loadView(), nullptr);
    EXPECT_EQ(rightTitle(), localized("SavePhontoLibray"));

    post(UploadUserAvatatrNotification,
         {{"UploadResult", PhotoTransferFailed}, {"FileHash", "ph-2"}});
    EXPECT_FALSE(second->isLoading);
    EXPECT_EQ(current()->shownFile(), full);
}

// Album files come from peers: whatever a file holds, the page shows a bounded picture or a
// placeholder, and nothing crashes.
TEST_F(PhotoBrowserTest, UntrustedAlbumFilesShowBoundedPicturesOrAPlaceholder) {
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = QDir(samples.folder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    QFile large(samples.picture("large.jpg", QSize(4000, 3000)));
    ASSERT_TRUE(large.open(QIODevice::ReadOnly));
    const QByteArray jpeg = large.readAll();
    QByteArray huge = jpeg;
    const int frame = huge.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    for (int at : {5, 7}) {  // height, then width: 30000 each
        huge[frame + at] = char(30000 >> 8);
        huge[frame + at + 1] = char(30000 & 0xFF);
    }
    struct Case {
        const char* what;
        QString path;
        bool placeholder;
    };
    const Case cases[] = {
        {"a picture of 4000 x 3000", large.fileName(), false},
        {"a text file", write("text.jpg", "no picture here"), true},
        {"a JPEG cut in its header", write("cut.jpg", jpeg.left(100)), true},
        {"a JPEG declaring 30000 x 30000", write("huge.jpg", huge), true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        browse(albumSource({album("x", {}, item.path)}));
        KTPhotoView* page = current();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->showsPlaceholder(), item.placeholder);
        const QSize shown = page->imageView()->image().qImage().size();
        EXPECT_FALSE(shown.isEmpty());
        const double dpr = page->devicePixelRatioF();
        EXPECT_LE(shown.width(), page->width() * dpr * 2);
        EXPECT_LE(shown.height(), page->height() * dpr * 2);
        EXPECT_EQ(page->shownFile(), item.placeholder ? QString() : item.path);
    }
    browse(albumSource({album("x", {}, write("bad.jpg", "x"))}));
    EXPECT_TRUE(mireval::test::screenshotShows(host, "photo_browser_placeholder",
                                               {current(), current()->imageView()}));
}

// A double tap zooms in five times around the point and back out; zoomed, the page takes the
// drags; a page shown again is not zoomed.
TEST_F(PhotoBrowserTest, DoubleTapZoomsInAndOut) {
    auto& screen = browse(chatSource({fullPicture("z0.jpg", 20), fullPicture("z1.jpg", 10)}));
    KTPhotoView* page = current();
    ASSERT_NE(page, nullptr);
    const QPoint point = page->mapTo(screen.scrollView(), QPoint(100, 150));
    QTest::mouseClick(screen.scrollView(), Qt::LeftButton, {}, point);
    QTest::mouseClick(screen.scrollView(), Qt::LeftButton, {}, point);
    EXPECT_DOUBLE_EQ(page->zoomScale(), KTPhotoView::MaximumZoomScale);
    EXPECT_TRUE(page->isZoomed());
    EXPECT_TRUE(page->isScrollEnabled());
    // The tapped point stays under the finger's area: it lies inside the zoomed view.
    const QPointF shownCentre =
        (page->contentOffset() + page->bounds().center()) / page->zoomScale();
    EXPECT_NEAR(shownCentre.x(), 100, 1);
    EXPECT_NEAR(shownCentre.y(), 150, 1);

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(page->isZoomed());
    EXPECT_FALSE(page->isScrollEnabled());

    page->zoomAtPoint(QPointF(160, 200));
    ASSERT_TRUE(page->isZoomed());
    screen.scrollToIndex(1);
    screen.scrollToIndex(0);
    EXPECT_FALSE(current()->isZoomed());
}

// The bars: a tap flips them a moment later, a double tap does not; a drag hides them at once;
// Ctrl with the wheel zooms the page under it; a new window size keeps the shown photo.
TEST_F(PhotoBrowserTest, BarsTapsWheelZoomAndANewSize) {
    auto& screen = browse(chatSource({fullPicture("w0.jpg", 30), fullPicture("w1.jpg", 20),
                                      fullPicture("w2.jpg", 10)}),
                          1);
    ASSERT_FALSE(screen.isChromeHidden());
    QTest::mouseClick(screen.scrollView(), Qt::LeftButton, {}, QPoint(180, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.isChromeHidden(); }, 2000));
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // A second tap this soon would be a double tap: the page's own tap, as the next one.
    screen.pageTapped();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.isChromeHidden(); }, 2000));
    EXPECT_EQ(screen.toolbar()->alpha(), 1);

    QTest::mousePress(screen.scrollView(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(screen.scrollView(), QPoint(150, 200));
    QTest::mouseMove(screen.scrollView(), QPoint(100, 200));
    EXPECT_TRUE(screen.isChromeHidden()) << "a drag hides the bars at once";
    QTest::mouseRelease(screen.scrollView(), Qt::LeftButton, {}, QPoint(100, 200));

    KTPhotoView* page = current();
    QWheelEvent wheel(QPointF(100, 100), page->mapToGlobal(QPointF(100, 100)), {}, {0, 240},
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page, &wheel);
    EXPECT_GT(page->zoomScale(), 1.1);

    const int shown = screen.currentIndex();
    host->setFrame(QRectF(0, 0, 480, 320));
    screen.view()->setFrame(QRectF(0, 0, 480, 320));
    screen.layoutForNewSize();
    EXPECT_EQ(screen.currentIndex(), shown);
    EXPECT_EQ(current()->frame(), screen.frameForPageAtIndex(shown));
    EXPECT_EQ(current()->width(),
              screen.scrollView()->width() - 2 * PhotoScrollViewController::PageGap);
    EXPECT_EQ(screen.scrollView()->contentOffset().x(), screen.scrollView()->width() * shown);
    EXPECT_EQ(screen.toolbar()->frame(), QRectF(0, 320 - 44, 480, 44));
}

// Deleting the last of several photos shows the new last one; deleting the only one leaves.
TEST_F(PhotoBrowserTest, DeletingMovesToTheNewLastPhotoOrLeaves) {
    const QString a = samples.picture("da.jpg", QSize(50, 50), Qt::red);
    const QString b = samples.picture("db.jpg", QSize(50, 50), Qt::green);
    auto& screen = browse(albumSource<DeletingSource>({album("a", {}, a), album("b", {}, b)}), 1);
    ASSERT_NE(screen.trashButton(), nullptr);
    tap(screen.trashButton());
    auto* sheet = host->findChild<uikit::ActionSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()),
              localized("Delete Photo"));
    tap(sheet->buttonAtIndex(sheet->destructiveButtonIndex()));
    EXPECT_EQ(screen.photoCount(), 1);
    EXPECT_EQ(screen.currentIndex(), 0);
    EXPECT_EQ(current()->shownFile(), a);
    EXPECT_EQ(screen.title(), "1 / 1");

    screen.deleteCurrentPhoto();
    EXPECT_FALSE(browserShown());

    browse(chatSource({fullPicture("n.jpg", 3)}));
    EXPECT_EQ(browser->trashButton(), nullptr) << "a conversation's pictures are not deleted here";
}

// A tap on a picture in the chat opens the browser over the conversation's pictures at that one.
TEST_F(PhotoBrowserTest, APictureTappedInTheChatOpensTheConversationsPictures) {
    auto first = fullPicture("c1.jpg", 300);
    message(kPeer, now.addSecs(-200), {{"MessageText", "between"}});
    auto second = fullPicture("c2.jpg", 100, Qt::green);
    message("13900000009@host", now.addSecs(-50),
            {{"MessageType", 1}, {"MessageText", samples.picture("o.jpg", QSize(20, 20))}});
    auto third = fullPicture("c3.jpg", 40, Qt::red);

    open();
    links.onShowPictures = [this](uikit::NavigationController* navigation,
                                  const coredata::ConstObjectPtr& message) {
        PhotoScrollViewController::pushConversationPictures(navigation, client, db(), message);
    };
    const int row = chat->tableRowOf(second);
    chat->tableView()->scrollToRow({0, row}, uikit::TableView::ScrollPosition::Middle, false);
    chat->tableView()->layoutIfNeeded();
    auto* cell = qobject_cast<ImageMessageCell*>(chat->tableView()->cellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    tap(cell->imageMessage_Buble());

    auto* shown = qobject_cast<PhotoScrollViewController*>(navigation->topViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->photoCount(), 3);
    EXPECT_EQ(shown->currentIndex(), 1);
    EXPECT_EQ(shown->dataSource().messageAtIndex(0), first);
    EXPECT_EQ(shown->dataSource().messageAtIndex(2), third);
    EXPECT_EQ(shown->photoView(1)->shownFile(), second->value("SendFilePath"));
}

}  // namespace

// With the window's real animations: the bars fading out (as their timer hides them) and brought
// back by a tap before the fade ends stay shown, and the arrows and the back button answer.
TEST_F(PhotoBrowserTest, BarsBroughtBackWhileTheyFadeStayAndAnswer) {
    auto& screen = browse(chatSource({fullPicture("f0.jpg", 30), fullPicture("f1.jpg", 20)}), 1);
    uikit::Animation::setInstant(false);
    screen.hideChrome();
    QTest::qWait(50);
    QTest::mouseClick(screen.scrollView(), Qt::LeftButton, {}, QPoint(180, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isChromeHidden(); }, 2000));
    QTest::qWait(600);  // past the fade and the bar's slide
    uikit::Animation::setInstant(true);
    EXPECT_DOUBLE_EQ(screen.toolbar()->alpha(), 1);
    uikit::NavigationBar* bar = navigation->navigationBar();
    EXPECT_EQ(bar->frame().y(), 0);
    EXPECT_TRUE(
        mireval::test::screenshotShows(host, "photo_browser_bars_back", {bar, screen.toolbar()}));

    using mireval::test::WindowDriver;
    EXPECT_TRUE(WindowDriver::tapWhereShown(screen.previousButton())) << "the arrow takes no tap";
    EXPECT_EQ(screen.currentIndex(), 0);
    EXPECT_TRUE(WindowDriver::tapWhereShown(bar->backButton())) << "the back button takes no tap";
    EXPECT_FALSE(browserShown());
}
