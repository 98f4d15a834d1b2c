// What a chat records as seen, in the whole window against the local service with a second user
// as a bare core: a sent picture's tick never goes back when its receiver fetches it again, and
// texts read with the chat on screen count as read whichever way the chat is left (its back
// button, the window closed from inside the chat or from a picture over it, the black list from
// the friend's profile). Screenshots: screenshots/chat-read-marks-TEST-*.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/MessageNoticeCodes.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Profile/PhotoScrollViewController.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

using mireval::test::readRows;
using mireval::test::WindowDriver;

const QString kOwnPhone = QStringLiteral("13900000061");
const QString kPeerPhone = QStringLiteral("13900000062");
const QString kPassword = QStringLiteral("read-marks-1");

class ChatReadMarks : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override {
        nameScreenshotsAfterTest(QStringLiteral("chat-read-marks"));
        logInBoth(kOwnPhone, kPeerPhone, kPassword);
        database = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    }

    std::string ownJid() const { return service.jid(kOwnPhone.toStdString()); }
    QString peerJid() const {
        return QString::fromStdString(service.jid(kPeerPhone.toStdString()));
    }

    void openChat() { openChatWith(kPeerPhone); }
    SingleChatViewController* chat() const {
        auto* navigation = app.hub().dialogueList()->navigationController();
        return navigation ? qobject_cast<SingleChatViewController*>(navigation->topViewController())
                          : nullptr;
    }
    // The peer's texts, until the open chat shows the last of them as its newest message.
    void peerSays(const QStringList& texts) {
        for (const QString& text : texts)
            ASSERT_EQ(peer.client.SendChatText(ownJid().c_str(), text.toUtf8().constData()), 0);
        ASSERT_TRUE(waitFor([&] {
            SingleChatViewController* open = chat();
            return open != nullptr && !open->history().messages().empty() &&
                   MessageRecord::of(*open->history().messages().back()).text == texts.last();
        })) << service.log();
    }
    // "unread count|statuses of the peer's messages" as the store file holds them.
    QString stored() const {
        const QString count =
            readRows(database, "SELECT NewMessageCount FROM ContactsTable WHERE UserJid = '" +
                                   peerJid() + "'")
                .value(0);
        const QStringList statuses = readRows(
            database, "SELECT DISTINCT MessageStatus FROM MessageTabel WHERE MessageFrom = 0");
        return count + "|" + statuses.join(',');
    }

    QString database;
};

// The receiver fetches a picture again after it was read (as a full view fetching its original
// did): the sender's row stays read, and its cell says so.
TEST_F(ChatReadMarks, ASentPicturesTickNeverGoesBack) {
    if (HasFatalFailure())
        return;
    openChat();
    if (HasFatalFailure())
        return;
    QTemporaryDir folder;
    const QString picture = folder.filePath("tick.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    ASSERT_TRUE(app.sendPicture("chatMoreButton", "chatPanelPhotoButton", picture));
    const QString own =
        "SELECT MessageStatus, FileHashValue FROM MessageTabel WHERE MessageFrom = 1 AND "
        "MessageType = 1";
    QString hash;
    ASSERT_TRUE(waitFor([&] {
        const QString row = readRows(database, own).value(0);
        hash = row.section('|', 1);
        return row.section('|', 0, 0) == QString::number(ChatMessageStatusPeerOffline) &&
               !hash.isEmpty();
    })) << readRows(database, own).join(", ").toStdString();

    // The peer, in the chat, has the file: read.
    const QByteArray hashBytes = hash.toUtf8();
    ASSERT_EQ(peer.client.SendChatState(ownJid().c_str(), SignalChatOpened, nullptr), 0);
    ASSERT_EQ(
        peer.client.SendChatState(ownJid().c_str(), SignalFileReceived, hashBytes.constData()), 0);
    ASSERT_TRUE(waitFor([&] {
        return readRows(database, own).value(0).startsWith(QString::number(ChatMessageStatusRead));
    })) << readRows(database, own).join(", ").toStdString();

    // It leaves the chat and fetches the file once more; a text after it shows it was handled.
    ASSERT_EQ(peer.client.SendChatState(ownJid().c_str(), SignalChatLeft, nullptr), 0);
    ASSERT_EQ(
        peer.client.SendChatState(ownJid().c_str(), SignalFileReceived, hashBytes.constData()), 0);
    peerSays({QStringLiteral("got it again")});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(readRows(database, own).value(0).section('|', 0, 0),
              QString::number(ChatMessageStatusRead));
    ImageMessageCell* cell = nullptr;
    EXPECT_TRUE(waitFor([&] {
        cell = app.lowestShownPictureCell();
        return cell != nullptr && cell->messageStatusLable()->isVisible();
    }));
    if (cell != nullptr)
        EXPECT_EQ(cell->messageStatusLable()->text(),
                  ChatTexts::messageStatusLable(ChatMessageStatusRead));
    EXPECT_TRUE(app.screenshot("read-after-a-second-fetch", {"chatTable"}));
}

// With the window's real animations: a text that arrives while the chat slides in is listed in
// it at once, and counts as read once the chat is left.
TEST_F(ChatReadMarks, ATextArrivingAsTheChatSlidesInIsShownInIt) {
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(app.search(kPeerPhone));
    uikit::Animation::setInstant(false);
    const bool tapped = app.tapText(QStringLiteral("聊天"));
    ASSERT_EQ(peer.client.SendChatText(ownJid().c_str(), "on the way"), 0);
    const bool listed =
        tapped && waitFor([&] {
            SingleChatViewController* open = chat();
            return open != nullptr && !open->history().messages().empty() &&
                   MessageRecord::of(*open->history().messages().back()).text == "on the way";
        });
    // Until the chat has slid in.
    EXPECT_TRUE(waitFor([&] { return chat() && chat()->view()->frame().x() == 0; }));
    uikit::Animation::setInstant(true);
    ASSERT_TRUE(tapped);
    EXPECT_TRUE(listed) << "the chat does not list the text";
    EXPECT_TRUE(app.screenshot("arrived-while-sliding-in", {"chatTable"}));
    EXPECT_TRUE(app.tapBackButton());
    const QString read = QString::number(ChatMessageStatusRead);
    EXPECT_TRUE(waitFor([&] { return stored() == "0|" + read; })) << stored().toStdString();
}

// Each way out of a chat leaves the texts it showed read and the conversation without unread
// messages, also after the window starts again.
struct WayOut {
    const char* name;
    // Leaves the open chat (with a picture of the peer's as its newest message when
    // `withPicture`); true when the window still runs.
    bool (*leave)(ChatReadMarks& test, WindowDriver& app);
    bool withPicture;
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

class ChatWaysOut : public ChatReadMarks, public testing::WithParamInterface<WayOut> {
  public:
    static bool back(ChatReadMarks&, WindowDriver& app) {
        EXPECT_TRUE(app.tapBackButton());
        return true;
    }
    static bool closeWindow(ChatReadMarks&, WindowDriver& app) {
        app.quit();
        return false;
    }
    static bool closeWindowOverPicture(ChatReadMarks&, WindowDriver& app) {
        EXPECT_TRUE(app.waitFor([&] { return app.lowestShownPictureCell() != nullptr; }));
        if (ImageMessageCell* cell = app.lowestShownPictureCell())
            QTest::mouseClick(cell->imageMessage_Buble(), Qt::LeftButton);
        EXPECT_TRUE(app.waitForWidget("photoPages"));
        EXPECT_TRUE(app.screenshot("picture-over-the-chat"));
        app.quit();
        return false;
    }
    static bool blackList(ChatReadMarks&, WindowDriver& app) {
        EXPECT_TRUE(app.tap("chatFriendInfoButton"));
        EXPECT_TRUE(app.waitForWidget("friendshipMenuButton"));
        EXPECT_TRUE(app.tap("friendshipMenuButton"));
        EXPECT_TRUE(app.tapText(QStringLiteral("列入黑名单")));
        EXPECT_TRUE(app.tapText(QStringLiteral("确定")));
        EXPECT_TRUE(app.waitFor([&] {
            return app.visibleWidget("friendshipMenuButton") == nullptr &&
                   app.visibleWidget("chatInputText") == nullptr;
        }));
        return true;
    }
};

TEST_P(ChatWaysOut, TextsShownInTheChatStayRead) {
    const WayOut& way = GetParam();
    if (HasFatalFailure())
        return;
    openChat();
    if (HasFatalFailure())
        return;
    peerSays({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    if (HasFatalFailure())
        return;
    if (way.withPicture) {
        QTemporaryDir folder;
        const QString picture = folder.filePath("shown.jpg");
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(image.save(picture));
        ASSERT_EQ(peer.client.SendFile(ownJid().c_str(), picture.toUtf8().constData(), 1, nullptr),
                  0);
        // Until the picture is here and drawn.
        ASSERT_TRUE(waitFor([&] {
            ImageMessageCell* cell = app.lowestShownPictureCell();
            return cell != nullptr && !cell->previewPath().isEmpty();
        })) << service.log();
    }
    EXPECT_TRUE(app.screenshot("chat-shown", {"chatTable"}));
    const bool running = way.leave(*this, app);
    if (HasFatalFailure())
        return;
    const QString read = QString::number(ChatMessageStatusRead);
    EXPECT_TRUE(waitFor([&] { return stored() == "0|" + read; })) << stored().toStdString();
    if (running) {
        EXPECT_TRUE(app.screenshot("left"));
        return;
    }
    // The window starts again with what it kept: the conversation's row shows no count.
    app.launch();
    ASSERT_TRUE(app.waitForTabBar()) << service.log();
    EXPECT_EQ(stored(), "0|" + read);
    EXPECT_TRUE(app.screenshot("after-the-restart"));
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, ChatWaysOut,
    testing::Values(WayOut{"backButton", &ChatWaysOut::back, false},
                    WayOut{"windowClosed", &ChatWaysOut::closeWindow, false},
                    WayOut{"windowClosedOverAPicture", &ChatWaysOut::closeWindowOverPicture, true},
                    WayOut{"blackListFromTheProfile", &ChatWaysOut::blackList, false}),
    [](const testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

}  // namespace
