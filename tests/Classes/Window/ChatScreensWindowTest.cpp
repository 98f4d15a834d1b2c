// The chat screens as a user meets them in the whole window, against the local service, with a
// second user as a bare core: the emoji board comes up in place of the keyboard in the one-to-one
// chat, the system account's dialogue and a room; the input bar stays at the bottom of a desktop
// window and grows with its field; pictures from the peer show at a preview's size whatever
// their files hold; a peer's huge text and nickname are laid out only as far as they show; a
// picture whose upload runs while another program has the focus ends sent.
// Screenshots: screenshots/chat-screens-TEST-*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/Cells/CQLinkTextView.h"
#include "Classes/Chat/Cells/DialogueCell.h"
#include "Classes/Chat/Cells/FriendRequestCell.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Cells/UploadProgressView.h"
#include "Classes/Chat/Cells/TextMessageCell.h"
#include "Classes/Chat/Cells/TextMsgBubleView.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/Input/HPGrowingTextView.h"
#include "Classes/Chat/Input/HPTextViewInternal.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Input/UIEmojiBoardView.h"
#include "Classes/Chat/SingleChatViewController.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Rooms/RoomInvitationAlert.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/PicturePreview.h"
#include "core/UserInfoRecord.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/StringDrawing.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/ui/TestImages.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

using mireval::test::readRows;
using mireval::test::WindowDriver;

const QString kOwnPhone = QStringLiteral("13900000041");
const QString kPeerPhone = QStringLiteral("13900000042");
const QString kPassword = QStringLiteral("chat-screens-1");

class ChatScreensWindow : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override {
        peer.client.SetMUCRoomHandler(&rooms);
        nameScreenshotsAfterTest(QStringLiteral("chat-screens"));
        logInBoth(kOwnPhone, kPeerPhone, kPassword);
    }

    std::string ownJid() const { return service.jid(kOwnPhone.toStdString()); }
    std::string peerJid() const { return service.jid(kPeerPhone.toStdString()); }

  public:
    void openChat() { openChatWith(kPeerPhone); }
    // The peer asks to be a friend; the system account's row opens its dialogue.
    void openSystemDialogue() {
        ASSERT_EQ(peer.client.AddFriend(ownJid().c_str(), nullptr, 0), 0);
        ASSERT_TRUE(waitFor([&] { return app.visibleText("10000") != nullptr; })) << service.log();
        ASSERT_TRUE(app.tapText("10000"));
        ASSERT_TRUE(app.waitForWidget("systemDialogueInput")) << service.log();
    }
    // The peer makes a room and invites the user, who joins; the room's row opens it.
    void openRoom() {
        char name[64] = {};
        ASSERT_EQ(peer.client.CreateRoom(name, sizeof name), 0);
        const QString room = QString::fromUtf8(name);
        ASSERT_TRUE(waitFor([&] { return rooms.Has("created " + room.toStdString()); }));
        ASSERT_EQ(peer.client.InviteToRoom(name, ownJid().c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return app.alert() != nullptr; })) << service.log();
        ASSERT_TRUE(app.dismissAlert(RoomInvitationAlert::JoinButton));
        DialogueViewController* list = app.hub().dialogueList();
        uikit::TableViewCell* roomCell = nullptr;
        ASSERT_TRUE(waitFor([&] {
            const auto& rows = list->shownRows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->value("RoomJid").toString() == room)
                    roomCell = list->tableView()->cellForRow(uikit::IndexPath{0, int(i)});
            return roomCell != nullptr && roomCell->isVisible();
        })) << service.log();
        QTest::mouseClick(roomCell, Qt::LeftButton, {}, roomCell->rect().center());
        ASSERT_TRUE(app.waitForWidget("roomInputText"));
        ASSERT_TRUE(
            waitFor([&] { return app.hub().session().conversationOnScreen().jid() == room; }));
    }
    // Shanghai's room, joined as the city room screen opens.
    void openCityRoom() {
        CityChatRoomViewController* screen = app.hub().navigator().openCityRoom(
            nullptr, Navigator::CityRoom{QStringLiteral("上海"), QStringLiteral("上海")});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(app.waitForWidget("roomInputText"));
        ASSERT_TRUE(waitFor([&] { return !screen->chatRoomJid().isEmpty(); })) << service.log();
    }
    // The peer's request in the system dialogue is accepted with its button: both are friends.
    void acceptTheRequest() {
        // The texts pushed the request up: the user scrolls back to it.
        auto* table = app.visible<uikit::TableView>("systemDialogueTable");
        ASSERT_NE(table, nullptr);
        table->setContentOffset(QPointF(0, 0));
        const QString button = QStringLiteral("acceptRequest_") + QString::fromStdString(peerJid());
        ASSERT_TRUE(app.waitForWidget(button)) << "the accept button is covered or gone";
        ASSERT_TRUE(app.tap(button));
        const QString database = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
        EXPECT_TRUE(waitFor([&] {
            return readRows(database, "SELECT IsFriends FROM ContactsTable WHERE UserJid = '" +
                                          QString::fromStdString(peerJid()) + "'") ==
                   QStringList{"1"};
        })) << service.log();
    }

  protected:
    // `widget`'s frame in the window's coordinates.
    QRectF inWindow(const QWidget* widget) const {
        return QRectF(widget->mapTo(app.window(), QPoint(0, 0)), QSizeF(widget->size()));
    }
    double windowBottom() const { return app.window()->height(); }

    // The open chat screen, else null.
    SingleChatViewController* openChatScreen() const {
        auto* navigation = app.hub().dialogueList()->navigationController();
        return navigation ? qobject_cast<SingleChatViewController*>(navigation->topViewController())
                          : nullptr;
    }

    RecordingRoomHandler rooms;
};

// The emoji button of each chat screen brings the board up where a phone's keyboard would be,
// with the input bar on top of it; an emoji chosen there goes into the field and the board goes.
struct BoardScreen {
    const char* name;
    void (ChatScreensWindow::*open)();
    const char* bar;
    const char* emojiButton;
    const char* field;
    const char* table;
    // What the user does next on the screen, once the emoji is in the field (null: nothing).
    void (ChatScreensWindow::*afterEmoji)();
};

void PrintTo(const BoardScreen& screen, std::ostream* out) {
    *out << screen.name;
}

class EmojiBoardWindow : public ChatScreensWindow,
                         public testing::WithParamInterface<BoardScreen> {};

TEST_P(EmojiBoardWindow, TheBoardComesUpUnderTheBarAndItsEmojiGoesIntoTheField) {
    const BoardScreen& screen = GetParam();
    if (HasFatalFailure())
        return;
    (this->*screen.open)();
    if (HasFatalFailure())
        return;
    // Texts enough to fill what the board leaves of the table.
    auto* table = app.visible<uikit::TableView>(screen.table);
    ASSERT_NE(table, nullptr);
    for (int line = 1; line <= 6; ++line) {
        ASSERT_TRUE(app.type(screen.field, QStringLiteral("第%1行").arg(line)));
        ASSERT_TRUE(app.pressReturn(screen.field));
    }
    const int rows = table->numberOfRowsInSection(0);
    ASSERT_TRUE(waitFor([&] { return table->numberOfRowsInSection(0) >= 6; }));
    ASSERT_TRUE(app.tap(screen.emojiButton));
    ASSERT_TRUE(app.waitForWidget("emojiBoard")) << "no emoji board on screen";
    auto* board = app.visible<UIEmojiBoardView>("emojiBoard");
    auto* bar = app.visible<TextInputView>(screen.bar);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(inWindow(board), QRectF(0, windowBottom() - 216, 320, 216));
    EXPECT_EQ(inWindow(bar).bottom(), inWindow(board).top());
    // The last text stays in sight above the raised bar.
    const int last = table->numberOfRowsInSection(0) - 1;
    const double lastBottom = inWindow(table).top() +
                              table->rectForRow(uikit::IndexPath{0, last}).bottom() -
                              table->contentOffset().y();
    EXPECT_LE(lastBottom, inWindow(bar).top() + 0.5) << rows << " rows before the texts";
    EXPECT_TRUE(app.screenshot(QStringLiteral("board"), {"emojiBoard", screen.bar}));

    QTest::mouseClick(board->buttonAt(0), Qt::LeftButton);
    EXPECT_EQ(bar->textView()->text(), UIEmojiBoardView::emojis().at(0));
    EXPECT_EQ(app.visibleWidget("emojiBoard"), nullptr);
    EXPECT_EQ(inWindow(bar).bottom(), windowBottom());
    EXPECT_TRUE(app.screenshot(QStringLiteral("emoji-chosen"), {screen.bar}));
    if (screen.afterEmoji != nullptr) {
        (this->*screen.afterEmoji)();
        EXPECT_TRUE(app.screenshot(QStringLiteral("after-the-emoji")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    InEveryChatScreen, EmojiBoardWindow,
    testing::Values(BoardScreen{"chat", &ChatScreensWindow::openChat, "chatInputBar",
                                "chatEmojiButton", "chatInputText", "chatTable", nullptr},
                    BoardScreen{"systemDialogue", &ChatScreensWindow::openSystemDialogue,
                                "systemDialogueInputBar", "systemDialogueEmojiButton",
                                "systemDialogueInput", "systemDialogueTable",
                                &ChatScreensWindow::acceptTheRequest},
                    BoardScreen{"room", &ChatScreensWindow::openRoom, "roomInputBar",
                                "roomEmojiButton", "roomInputText", "roomTable", nullptr},
                    BoardScreen{"cityRoom", &ChatScreensWindow::openCityRoom, "roomInputBar",
                                "roomEmojiButton", "roomInputText", "roomTable", nullptr}),
    [](const testing::TestParamInfo<BoardScreen>& info) { return std::string(info.param.name); });

// A friend request made with a text (the service's command line makes one) shows that text in
// the system dialogue, under the line that names the requester.
TEST_F(ChatScreensWindow, ARequestsOwnTextShowsInTheSystemDialogue) {
    ASSERT_EQ(service.admin({"--friend-request", kPeerPhone.toStdString(), kOwnPhone.toStdString(),
                             "我们是同事"}),
              0)
        << service.log();
    ASSERT_TRUE(waitFor([&] { return app.visibleText("10000") != nullptr; })) << service.log();
    ASSERT_TRUE(app.tapText("10000"));
    ASSERT_TRUE(app.waitForWidget("systemDialogueInput"));
    FriendRequestCell* cell = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* shown : app.window()->findChildren<FriendRequestCell*>())
            if (shown->isVisible())
                cell = shown;
        return cell != nullptr;
    }));
    EXPECT_TRUE(cell->requestView()->text().endsWith(QStringLiteral("\n“我们是同事”")))
        << cell->requestView()->text().toStdString();
    EXPECT_TRUE(app.screenshot(QStringLiteral("request-with-its-text"), {"systemDialogueTable"}));
}

// A desktop has no keyboard on its screen: the focused field leaves the bar at the bottom, and a
// text of three lines grows the bar with its field, its background and border around it.
TEST_F(ChatScreensWindow, TheFocusedFieldKeepsTheBarDownAndGrowsItForThreeLines) {
    openChat();
    if (HasFatalFailure())
        return;
    auto* bar = app.visible<TextInputView>("chatInputBar");
    ASSERT_NE(bar, nullptr);
    HPGrowingTextView* field = bar->textView();
    QWidget* typing = field->internalTextView()->textEdit()->viewport();
    QTest::mouseClick(typing, Qt::LeftButton, {}, typing->rect().center());
    ASSERT_TRUE(
        WindowDriver::waitFor([&] { return field->internalTextView()->isFirstResponder(); }));
    EXPECT_EQ(inWindow(bar).bottom(), windowBottom());
    EXPECT_TRUE(app.screenshot(QStringLiteral("focused"), {"chatInputBar"}));

    ASSERT_TRUE(app.type("chatInputText", QStringLiteral("0988 0989 0990 0991 0992 0993 0994 "
                                                         "0995 0996 0997 0998 0999")));
    ASSERT_TRUE(WindowDriver::waitFor([&] { return field->height() == field->maxHeight(); }))
        << field->height() << " of " << field->maxHeight();
    EXPECT_EQ(inWindow(bar).bottom(), windowBottom());
    const QRectF shownField = inWindow(field);
    for (const char* around : {"inputFieldBorder", "inputBarBackground", "chatInputBar"}) {
        // The field covers its border: found by name within the bar.
        QWidget* view = bar->objectName() == around ? bar : bar->findChild<QWidget*>(around);
        ASSERT_NE(view, nullptr) << around;
        EXPECT_TRUE(inWindow(view).contains(shownField))
            << around << " ends at " << inWindow(view).bottom() << ", the field at "
            << shownField.bottom();
    }
    EXPECT_TRUE(app.screenshot(QStringLiteral("three-lines"), {"chatInputBar"}));

    // The more panel still takes the keyboard's place.
    ASSERT_TRUE(app.tap("chatMoreButton"));
    ASSERT_TRUE(app.waitForWidget("chatMorePanel"));
    EXPECT_EQ(inWindow(app.visibleWidget("chatMorePanel")).bottom(), windowBottom());
    EXPECT_TRUE(app.screenshot(QStringLiteral("more-panel"), {"chatMorePanel"}));
}

// Unicode emoji that the Latin font also draws in black and white (a grinning face, a heart with
// its emoji selector) show in colour in the conversation list's row, in the peer's bubble and in
// the field where the user types them.
TEST_F(ChatScreensWindow, UnicodeEmojiShowInColourInTheRowTheBubbleAndTheField) {
    const QString text = QStringLiteral("你好 😀❤️");
    ASSERT_EQ(peer.client.SendChatText(ownJid().c_str(), text.toUtf8().constData()), 0);
    DialogueViewController* list = app.hub().dialogueList();
    DialogueCell* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto& rows = list->shownRows();
        row = rows.empty() ? nullptr
                           : qobject_cast<DialogueCell*>(
                                 list->tableView()->cellForRow(uikit::IndexPath{0, 0}));
        return row != nullptr && row->isVisible() &&
               rows.front()->value("LastMessage").toString() == text;
    })) << service.log();
    EXPECT_GT(mireval::test::colouredPixels(row->grab().toImage()), 60);
    EXPECT_TRUE(app.screenshot(QStringLiteral("list")));

    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(app.waitForWidget("chatInputText"));
    SingleChatViewController* chat = openChatScreen();
    ASSERT_NE(chat, nullptr);
    TextMsgBubleView* bubble = nullptr;
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        auto* cell = qobject_cast<TextMessageCell*>(chat->tableView()->cellForRow(
            uikit::IndexPath{0, chat->tableRowOf(chat->history().messages().back())}));
        bubble = cell ? cell->msgBubleView() : nullptr;
        return bubble != nullptr && bubble->isVisible();
    }));
    EXPECT_GT(mireval::test::colouredPixels(bubble->grab().toImage()), 60);

    ASSERT_TRUE(app.type("chatInputText", QStringLiteral("😀❤️")));
    auto* bar = app.visible<TextInputView>("chatInputBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(mireval::test::colouredPixels(bar->textView()->grab().toImage()), 60);
    EXPECT_TRUE(app.screenshot(QStringLiteral("chat"), {"chatTable", "chatInputBar"}));
}

// A JPEG picture of `size` pixels, of a few colours so that its bubble shows it.
QString writePicture(const QTemporaryDir& folder, const QString& name, const QSize& size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    for (int y = 0; y < size.height(); y += std::max(1, size.height() / 8))
        for (int x = 0; x < size.width(); ++x)
            picture.setPixelColor(x, y, Qt::yellow);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(picture.save(path, nullptr, 30)) << path.toStdString();
    return path;
}

// Pictures the peer sends show in the chat no larger than a preview, in a bubble bounded the
// same, however many pixels their files hold: a large picture gets a real preview beside it when
// it arrives, which the row names, and the chat decodes pictures no larger than it shows them.
TEST_F(ChatScreensWindow, ReceivedPicturesShowAtAPreviewsSize) {
    openChat();
    if (HasFatalFailure())
        return;
    QTemporaryDir folder;
    const struct {
        const char* what;
        QString name;
        QSize pixels;
        bool previewed;
    } pictures[] = {
        {"5,700 x 5,700 JPEG", "square.jpg", QSize(5700, 5700), true},
        {"wide JPEG", "wide.jpg", QSize(1600, 200), true},
        {"tall PNG", "tall.png", QSize(240, 1200), true},
        {"small JPEG", "small.jpg", QSize(64, 48), false},
    };
    SingleChatViewController* chat = openChatScreen();
    ASSERT_NE(chat, nullptr);
    const int side = PicturePreview::kSide;
    for (const auto& sent : pictures) {
        SCOPED_TRACE(sent.what);
        const QString path = writePicture(folder, sent.name, sent.pixels);
        const int before = int(chat->history().messages().size());
        ASSERT_EQ(peer.client.SendFile(ownJid().c_str(), path.toUtf8().constData(), 1, nullptr), 0);
        // Until the newest picture cell shows what the row names.
        ImageMessageCell* cell = nullptr;
        QString shown;
        ASSERT_TRUE(waitFor([&] {
            if (int(chat->history().messages().size()) <= before)
                return false;
            shown = chat->history().messages().back()->value("MessageText").toString();
            cell = app.lowestPictureCell();
            return !shown.isEmpty() && cell != nullptr && cell->previewPath() == shown;
        })) << service.log();
        const QSize expected =
            sent.pixels.scaled(QSize(side, side).boundedTo(sent.pixels), Qt::KeepAspectRatio);
        EXPECT_EQ(cell->imageMessage_Buble()->currentImage().qImage().size(), expected);
        EXPECT_EQ(cell->imageMessage_Buble()->frame().size(),
                  QSizeF(expected.width() + 20, expected.height() + 10));
        EXPECT_EQ(shown.endsWith("P.jpg"), sent.previewed) << shown.toStdString();
        if (sent.previewed)
            EXPECT_EQ(QImageReader(shown).size(), expected);
        EXPECT_TRUE(app.screenshot(QStringLiteral("picture-%1").arg(sent.name), {"chatTable"}));
    }
}

// A peer's text of 60,000 characters shows in its bubble as the head a bubble shows, and its
// copy menu copies it whole; a nickname of 2,000 emoji and that text are laid out in the
// conversation list's row only as far as the row shows them.
TEST_F(ChatScreensWindow, AHugeTextAndNicknameAreLaidOutOnlyAsFarAsTheyShow) {
    const QString nickname = QString(QChar(0xE415)).repeated(2000);
    const QByteArray nicknameBytes = nickname.toUtf8();
    UserInfoRecord profile;
    profile.nickname = nicknameBytes.constData();
    ASSERT_EQ(peer.client.SetOwnUserInfo(&profile), 0);
    const QString text = QStringLiteral("长文") + QStringLiteral("汉").repeated(60000);
    ASSERT_EQ(peer.client.SendChatText(ownJid().c_str(), text.toUtf8().constData()), 0);

    DialogueViewController* list = app.hub().dialogueList();
    DialogueCell* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto& rows = list->shownRows();
        row = rows.empty() ? nullptr
                           : qobject_cast<DialogueCell*>(
                                 list->tableView()->cellForRow(uikit::IndexPath{0, 0}));
        return row != nullptr && row->isVisible() &&
               rows.front()->value("NickName").toString() == nickname;
    })) << service.log();
    list->tableView()->reloadData();
    row = qobject_cast<DialogueCell*>(list->tableView()->cellForRow(uikit::IndexPath{0, 0}));
    ASSERT_NE(row, nullptr);
    const qsizetype rowLine = uikit::StringDrawing::lineLength(320);
    EXPECT_LE(row->shownName().size(), rowLine + 1);
    EXPECT_TRUE(nickname.startsWith(row->shownName().chopped(1)));
    EXPECT_LE(row->detailText().size(), rowLine + 1);
    EXPECT_TRUE(text.startsWith(row->detailText().chopped(1)));
    EXPECT_TRUE(app.screenshot(QStringLiteral("list")));

    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(app.waitForWidget("chatInputText"));
    SingleChatViewController* chat = openChatScreen();
    ASSERT_NE(chat, nullptr);
    TextMsgBubleView* bubble = nullptr;
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        auto* cell = qobject_cast<TextMessageCell*>(chat->tableView()->cellForRow(
            uikit::IndexPath{0, chat->tableRowOf(chat->history().messages().back())}));
        bubble = cell ? cell->msgBubleView() : nullptr;
        return bubble != nullptr;
    }));
    EXPECT_EQ(bubble->text().size(), TextMsgBubleView::kShownLength + 1);
    EXPECT_TRUE(bubble->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(text.startsWith(bubble->text().chopped(1)));
    EXPECT_EQ(bubble->textToCopy(), text);
    // The nickname in the title ends before the call button.
    auto* bar = chat->navigationController()->navigationBar();
    QWidget* call = app.visibleWidget("chatCallButton");
    ASSERT_NE(call, nullptr);
    const double titleEnd = bar->drawnTitle().rect.right();
    EXPECT_LT(titleEnd, call->mapTo(bar, QPoint(0, 0)).x()) << "the title ends at " << titleEnd;
    EXPECT_TRUE(app.screenshot(QStringLiteral("chat"), {"chatTable"}));
}

// A text whose sender wrote its own delivery time (2099, naming the service as its author)
// arrives at the time it arrived: it neither pins its conversation to the top nor lands out of
// place in the chat.
TEST_F(ChatScreensWindow, ATextIsStoredAtTheTimeItArrivedNotTheTimeItsSenderWrote) {
    const QDateTime before = QDateTime::currentDateTime();
    const std::string domain = service.address();
    peer.client.Session()->sendText("<message type='chat' id='forged1' to='" + ownJid() +
                                    "'><body>from the future</body>"
                                    "<x xmlns='jabber:x:delay' from='" +
                                    domain + "' stamp='20990101T00:00:00'/></message>");
    const QString database = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    const QString stored =
        "SELECT SendTime FROM MessageTabel WHERE MessageText = 'from the future'";
    ASSERT_TRUE(waitFor([&] { return readRows(database, stored).size() == 1; })) << service.log();
    const QDateTime sentAt =
        QDateTime::fromMSecsSinceEpoch(readRows(database, stored).value(0).toLongLong());
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(sentAt >= before.addSecs(-1) && sentAt <= after.addSecs(1))
        << sentAt.toString(Qt::ISODate).toStdString();
    const QString listed =
        "SELECT LastTimeOnline FROM ContactsTable WHERE PhoneNumber = '" + kPeerPhone + "'";
    EXPECT_LE(readRows(database, listed).value(0).toLongLong(), after.toMSecsSinceEpoch() + 1000);
    EXPECT_TRUE(app.screenshot(QStringLiteral("forged-stamp-in-the-list")));
}

// A desktop program whose window loses the focus to another program's goes on running: a
// picture whose upload runs meanwhile ends sent, not failed, and the window takes the focus back.
TEST_F(ChatScreensWindow, APictureUploadedWhileAnotherProgramHasTheFocusEndsSent) {
    openChat();
    if (HasFatalFailure())
        return;
    QTemporaryDir folder;
    // Noise, so that the picture stays large once encoded and its upload takes a while.
    const QString picture = folder.filePath("noise.png");
    ASSERT_TRUE(mireval::test::noiseImage(QSize(640, 480), 52).save(picture));
    const QString database = DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    const QString ownPicture =
        "SELECT MessageStatus FROM MessageTabel WHERE MessageFrom = 1 AND MessageType = 1";
    ASSERT_TRUE(app.sendPicture("chatMoreButton", "chatPanelPhotoButton", picture));
    ASSERT_TRUE(waitFor([&] { return readRows(database, ownPicture) == QStringList{"0"}; }))
        << readRows(database, ownPicture).join(", ").toStdString();

    // Another program's window takes the focus: the offscreen platform has no other program, so
    // Qt's report of it is made here.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(readRows(database, ownPicture), QStringList{"0"}) << "not mid-upload";

    const QStringList sent{QString::number(ChatMessageStatusPeerOffline),
                           QString::number(ChatMessageStatusPeerOnline)};
    ImageMessageCell* cell = nullptr;
    EXPECT_TRUE(waitFor([&] {
        cell = app.lowestPictureCell();
        return sent.contains(readRows(database, ownPicture).value(0)) && cell != nullptr &&
               cell->progressView()->isHidden();
    })) << readRows(database, ownPicture).join(", ").toStdString();
    EXPECT_TRUE(app.screenshot(QStringLiteral("picture-sent-without-focus"), {"chatTable"}));

    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    const uikit::Application* application = uikit::Application::sharedApplication();
    EXPECT_TRUE(application != nullptr && application->isActive());
}

}  // namespace
