// The photo browser in the whole program's window against the local service: a picture the
// peer sends arrives as a preview, a tap on it in the chat opens the browser, which fetches the
// full picture through the client and shows it once the service delivered it.
#include <gtest/gtest.h>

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
#include "platform/uikit/BarButtonItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableView.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138021");
const QString kPeerPhone = QStringLiteral("13800138022");
const QString kPassword = QStringLiteral("secret-photos");

class PhotoBrowserService : public mireval::test::WindowAndPeerTest {};

TEST_F(PhotoBrowserService, APeersPictureOpensFromTheChatAndIsFetchedInFull) {
    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;

    // The peer sends a picture of 1200 x 900.
    QTemporaryDir folder;
    const QString sent = folder.filePath("sunset.jpg");
    QImage picture(1200, 900, QImage::Format_RGB32);
    picture.fill(QColor(200, 90, 40));
    ASSERT_TRUE(picture.save(sent, "JPEG", 85));
    const std::string ownJid = service.jid(kOwnPhone.toStdString());
    ASSERT_EQ(peer.client.SendFile(ownJid.c_str(), sent.toUtf8().constData(), 1, nullptr), 0);

    app.hub().navigator().openChatWithNumber(kPeerPhone);
    auto* navigation = app.hub().dialogueList()->navigationController();
    auto chat = [&] {
        return qobject_cast<SingleChatViewController*>(navigation->topViewController());
    };
    ASSERT_TRUE(waitFor([&] {
        return chat() && !chat()->history().messages().empty() &&
               chat()->history().messages().back()->value("MessageStatus").toInt() ==
                   ChatMessageStatusPreviewOnly;
    })) << service.log();
    const auto row = chat()->history().messages().back();
    ASSERT_TRUE(waitFor([&] { return app.lowestPictureCell() != nullptr; }));
    QTest::mouseClick(app.lowestPictureCell()->imageMessage_Buble(), Qt::LeftButton);

    auto* browser = qobject_cast<PhotoScrollViewController*>(navigation->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->photoCount(), 1);
    EXPECT_EQ(browser->rightButton()->title(), foundation::localized("Cancel"));
    ASSERT_NE(browser->photoView(0), nullptr);
    EXPECT_NE(browser->photoView(0)->loadView(), nullptr) << "the download started";
    ASSERT_TRUE(waitFor([&] {
        KTPhotoView* page = browser->photoView(0);
        return page && !row->value("SendFilePath").toString().isEmpty() &&
               page->shownFile() == row->value("SendFilePath").toString();
    })) << service.log()
        << " row " << row->value("SendFilePath").toString().toStdString() << " "
        << row->value("FileHashValue").toString().toStdString() << " "
        << row->value("FileName").toString().toStdString() << " "
        << row->value("FileSize").toString().toStdString() << " "
        << row->value("MessageText").toString().toStdString() << " "
        << row->value("MessageStatus").toString().toStdString();
    KTPhotoView* page = browser->photoView(0);
    QFile original(sent), received(page->shownFile());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), original.readAll());
    EXPECT_EQ(page->imageView()->image().qImage().size(), QSize(640, 480))
        << "decoded to what the page shows, not the picture's full size";
    ASSERT_TRUE(waitFor([&] { return page->loadView() == nullptr; }));
    EXPECT_EQ(browser->rightButton()->title(), foundation::localized("SavePhontoLibray"));
    EXPECT_TRUE(app.screenshot("photo-browser-service-full-picture"));
}

}  // namespace
