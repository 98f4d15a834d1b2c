// The photo browser in the whole program's window against the local service: a picture the
// peer sends arrives whole (the service answers a preview with the picture itself), so a tap on
// it in the chat opens the browser on the file already on disk and nothing is fetched again; a
// picture that did come as a smaller preview is fetched in full. Saving says whether it worked,
// and the browser answers afterwards. Screenshots: screenshots/photo-browser-service-*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTemporaryDir>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Profile/KTPhotoView.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/SavedPhotosAlbum.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

using foundation::localized;
using mireval::test::WindowDriver;

const QString kOwnPhone = QStringLiteral("13800138021");
const QString kPeerPhone = QStringLiteral("13800138022");
const QString kPassword = QStringLiteral("secret-photos");

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class PhotoBrowserService : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override { nameScreenshotsAfterTest(QStringLiteral("photo-browser-service")); }
    // The window signs its user up with an SMS code (and completes the profile a new account is
    // shown), as a new user does; the peer has an account already.
    void signUpWithPeer() {
        ASSERT_TRUE(service.running()) << service.log();
        ASSERT_TRUE(service.addAccount(kPeerPhone.toStdString(), kPassword.toStdString()));
        ASSERT_TRUE(peer.LogIn(service.jid(kPeerPhone.toStdString()), kPassword.toStdString()));
        app.launch();
        QString failure;
        ASSERT_TRUE(app.signUp(kOwnPhone.toStdString(), &failure)) << failure.toStdString();
    }

    // The peer sends a picture of 1200 x 900; the chat with it opens and lists it.
    void receivePicture() {
        const QString sent = folder.filePath("sunset.jpg");
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(QColor(200, 90, 40));
        ASSERT_TRUE(picture.save(sent, "JPEG", 85));
        sentBytes = bytesOf(sent);
        const std::string ownJid = service.jid(kOwnPhone.toStdString());
        ASSERT_EQ(peer.client.SendFile(ownJid.c_str(), sent.toUtf8().constData(), 1, nullptr), 0);
        if (chat() == nullptr)
            app.hub().navigator().openChatWithNumber(kPeerPhone);
        // Until the picture is here and its cell draws it.
        ASSERT_TRUE(waitFor([&] {
            row = nullptr;
            for (const auto& message :
                 chat() ? chat()->history().messages() : coredata::ConstObjectList{}) {
                const MessageRecord record = MessageRecord::of(*message);
                if (!record.own && record.type == ChatMessageTypeImage &&
                    record.status != ChatMessageStatusFileAnnounced)
                    row = message;
            }
            ImageMessageCell* cell = app.lowestShownPictureCell();
            return row != nullptr && cell != nullptr && !cell->previewPath().isEmpty();
        })) << service.log();
    }
    // A tap on the peer's picture (the newest) in the chat opens the browser.
    PhotoScrollViewController* openBrowser() {
        QTest::mouseClick(app.lowestShownPictureCell()->imageMessage_Buble(), Qt::LeftButton);
        return qobject_cast<PhotoScrollViewController*>(navigation()->topViewController());
    }
    uikit::NavigationController* navigation() const {
        return app.hub().dialogueList()->navigationController();
    }
    SingleChatViewController* chat() const {
        return qobject_cast<SingleChatViewController*>(navigation()->topViewController());
    }
    // The files under the documents folder that hold the sent picture's bytes.
    int copiesOfThePicture() const {
        int copies = 0;
        QDirIterator files(foundation::DocumentsFolder::path(), QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            copies += bytesOf(files.next()) == sentBytes ? 1 : 0;
        return copies;
    }
    // A tap on the picture brings the faded bars back.
    void showBars(PhotoScrollViewController* browser) {
        if (!browser->isChromeHidden())
            return;
        EXPECT_TRUE(WindowDriver::tapWhereShown(browser->photoView(browser->currentIndex())));
        EXPECT_TRUE(waitFor([&] { return !browser->isChromeHidden(); }))
            << "a tap does not bring the bars back";
    }
    // After a save: the alert says `message` (none expected when null); once it is dismissed the
    // browser still answers, its back button too (which leaves it for the chat).
    void expectSaidAndAnswering(PhotoScrollViewController* browser, const QString& message) {
        if (!message.isNull()) {
            EXPECT_EQ(app.waitForAlert(), " / " + message);
            EXPECT_TRUE(app.screenshot("after-saving"));
            EXPECT_TRUE(app.dismissAlert());
        }
        ASSERT_EQ(navigation()->topViewController(), browser);
        EXPECT_TRUE(browser->rightButton()->isEnabled());
        // The bars fade after a while; a tap on the picture brings them back.
        EXPECT_TRUE(waitFor([&] { return browser->isChromeHidden(); }));
        showBars(browser);
        uikit::NavigationBar* bar = navigation()->navigationBar();
        EXPECT_TRUE(WindowDriver::tapWhereShown(bar->backButton())) << "the back button is covered";
        EXPECT_TRUE(waitFor([&] { return chat() != nullptr; })) << "the browser did not leave";
    }

    // Both logged in, and the peer's picture listed in the open chat.
    void logInAndReceivePicture() {
        logInBoth(kOwnPhone, kPeerPhone, kPassword);
        if (!HasFatalFailure())
            receivePicture();
    }

    QTemporaryDir folder;
    QByteArray sentBytes;
    coredata::ConstObjectPtr row;
};

// With the window's real animations, as a user goes: a tap on the peer's picture slides the
// browser in (its bar turns translucent), a tap on its back button slides the chat back (the bar
// opaque again) as it was: its table where it was, scrolled as far, so the last text still lies
// above the input bar.
TEST_F(PhotoBrowserService, BackFromThePictureTheChatIsAsItWas) {
    logInAndReceivePicture();
    if (HasFatalFailure())
        return;
    SingleChatViewController* screen = chat();
    ASSERT_NE(screen, nullptr);
    // Texts enough to scroll the table to its end.
    const std::string ownJid = service.jid(kOwnPhone.toStdString());
    const QStringList texts = {"好看", "在海边拍的", "明天还去", "带上相机", "最后一句"};
    for (const QString& text : texts)
        ASSERT_EQ(peer.client.SendChatText(ownJid.c_str(), text.toUtf8().constData()), 0);
    ASSERT_TRUE(waitFor([&] {
        return MessageRecord::of(*screen->history().messages().back()).text == texts.last();
    })) << service.log();
    const mireval::test::ChatLayout before = app.chatLayout("chat");
    ASSERT_GT(before.scrolled, 0) << "the texts do not scroll the table";
    ASSERT_NE(before.lastRowEnd, -1);
    ASSERT_LE(before.lastRowEnd, before.inputBarTop);
    EXPECT_TRUE(app.screenshot("before-the-picture", {"chatTable", "chatInputBar"}));

    ASSERT_TRUE(app.viewPictureAndGoBack(app.lowestShownPictureCell(), "the-picture"));
    EXPECT_TRUE(app.screenshot("back-in-the-chat", {"chatTable", "chatInputBar"}));
    EXPECT_EQ(app.chatLayout("chat"), before);
}

// The picture came whole: the browser shows the file on disk at once, fetches nothing, and
// saves those bytes.
TEST_F(PhotoBrowserService, APictureOnDiskIsShownFromDiskAndSavedWithoutAFetch) {
    logInAndReceivePicture();
    if (HasFatalFailure())
        return;
    const MessageRecord record = MessageRecord::of(*row);
    ASSERT_FALSE(record.filePath.isEmpty()) << "the arrived picture is not recorded as whole";
    EXPECT_EQ(bytesOf(record.filePath), sentBytes);

    PhotoScrollViewController* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    KTPhotoView* page = browser->photoView(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->loadView(), nullptr) << "a download started";
    EXPECT_EQ(browser->rightButton()->title(), localized("SavePhontoLibray"));
    EXPECT_EQ(page->shownFile(), record.filePath);
    EXPECT_EQ(page->imageView()->image().qImage().size(), QSize(640, 480))
        << "decoded to what the page shows, not the picture's full size";
    EXPECT_EQ(copiesOfThePicture(), 1) << "the picture is stored twice";
    EXPECT_TRUE(app.screenshot("shown-from-disk"));

    ASSERT_TRUE(app.tapRightBarButton());
    expectSaidAndAnswering(browser, QStringLiteral("保存成功"));
    const QStringList saved = QDir(uikit::SavedPhotosAlbum::folder()).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(bytesOf(QDir(uikit::SavedPhotosAlbum::folder()).filePath(saved[0])), sentBytes);
    EXPECT_EQ(MessageRecord::of(*row).filePath, record.filePath) << "the row changed its file";
}

// The album cannot be written (a file stands where its folder goes): the browser says so, and
// goes on answering.
TEST_F(PhotoBrowserService, AFailedSaveSaysSoAndTheBrowserGoesOnAnswering) {
    logInAndReceivePicture();
    if (HasFatalFailure())
        return;
    QFile blocker(uikit::SavedPhotosAlbum::folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PhotoScrollViewController* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(app.tapRightBarButton());
    expectSaidAndAnswering(browser, QStringLiteral("保存失败"));
}

// In the session that signed the user up: a picture that came as a smaller preview (its row
// offers more bytes than came) is fetched in full by the browser, which shows it once the
// service delivered it beside the user's own picture; saving it then works and the browser goes
// on answering, its arrows too.
TEST_F(PhotoBrowserService, APictureFetchedByTheBrowserIsShownSavedAndTheBrowserAnswers) {
    signUpWithPeer();
    if (HasFatalFailure())
        return;
    app.hub().navigator().openChatWithNumber(kPeerPhone);
    ASSERT_TRUE(app.waitForWidget("chatInputText"));
    const QString own = folder.filePath("own.png");
    QImage ownPicture(400, 300, QImage::Format_RGB32);
    ownPicture.fill(QColor(40, 90, 200));
    ASSERT_TRUE(ownPicture.save(own));
    ASSERT_TRUE(app.sendPicture("chatMoreButton", "chatPanelPhotoButton", own));
    ASSERT_TRUE(waitFor([&] {
        return chat() && chat()->history().messages().size() == 1 &&
               MessageRecord::of(*chat()->history().messages().back()).status ==
                   ChatMessageStatusPeerOffline;
    })) << service.log();
    receivePicture();
    if (HasFatalFailure())
        return;
    // What a service that makes previews leaves: the preview, and the original still to come.
    const MessageRecord record = MessageRecord::of(*row);
    coredata::ManagedObjectPtr stored = DBManager::sharedDBManager().rowForWriting(row);
    ASSERT_NE(stored, nullptr);
    stored->setValue("SendFilePath", QVariant());
    stored->setValue("MessageStatus", qint64(ChatMessageStatusPreviewOnly));
    ASSERT_TRUE(DBManager::sharedDBManager().objectContext()->save(nullptr));
    QFile::remove(record.filePath);

    PhotoScrollViewController* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->photoCount(), 2);
    ASSERT_EQ(browser->currentIndex(), 1);
    EXPECT_EQ(browser->rightButton()->title(), localized("Cancel"));
    ASSERT_NE(browser->photoView(1), nullptr);
    EXPECT_NE(browser->photoView(1)->loadView(), nullptr) << "the download started";
    ASSERT_TRUE(waitFor([&] {
        KTPhotoView* page = browser->photoView(1);
        const QString file = MessageRecord::of(*row).filePath;
        return page && !file.isEmpty() && page->shownFile() == file && page->loadView() == nullptr;
    })) << service.log();
    EXPECT_EQ(bytesOf(browser->photoView(1)->shownFile()), sentBytes);
    EXPECT_EQ(browser->rightButton()->title(), localized("SavePhontoLibray"));
    EXPECT_TRUE(app.screenshot("fetched-in-full"));
    // A long fetch outlasts the bars: the user brings them back to save.
    EXPECT_TRUE(waitFor([&] { return browser->isChromeHidden(); }));
    showBars(browser);

    ASSERT_TRUE(app.tapRightBarButton());
    EXPECT_EQ(app.waitForAlert(), QStringLiteral(" / 保存成功"));
    EXPECT_TRUE(app.dismissAlert());
    // The arrows page to the own picture and back.
    EXPECT_TRUE(waitFor([&] { return browser->isChromeHidden(); }));
    showBars(browser);
    EXPECT_TRUE(WindowDriver::tapWhereShown(browser->previousButton()))
        << "the previous arrow is covered";
    EXPECT_TRUE(waitFor([&] { return browser->currentIndex() == 0; }));
    EXPECT_TRUE(WindowDriver::tapWhereShown(browser->nextButton())) << "the next arrow is covered";
    EXPECT_TRUE(waitFor([&] { return browser->currentIndex() == 1; }));
    expectSaidAndAnswering(browser, QString());
}

}  // namespace
