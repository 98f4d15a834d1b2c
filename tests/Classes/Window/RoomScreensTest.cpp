// The room screens in the window against the local service, the other members as cores of
// their own: a private room whose members exchange texts, pictures and voice clips, which a user
// who was not invited cannot read; a city room whose history is paged to its end before the
// user switches city.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <string>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/Cells/ImageMessageCell.h"
#include "Classes/Chat/Cells/VoiceBtn.h"
#include "Classes/Chat/Cells/VoiceMessageCell.h"
#include "Classes/Chat/ChatLayoutMover.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Chat/Input/TextInputView.h"
#include "Classes/Chat/Input/InputMoreView.h"
#include "Classes/Chat/SendImageController.h"
#include "Classes/Widgets/ProvinceController.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Rooms/MUCRoomViewController.h"
#include "Classes/Rooms/RoomInvitationAlert.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/RoomWriter.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Widgets/StatusBarView.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/FileAudioDevice.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "tests/platform/audio/AudioTestClip.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/TestPeer.h"
#include "tests/support/ui/TestImages.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

using mireval::test::readRows;
using mireval::test::WindowDriver;

const QString kPhoneA = QStringLiteral("13900000011");
const QString kPhoneB = QStringLiteral("13900000012");
const QString kPhoneC = QStringLiteral("13900000013");
const QString kPassword = QStringLiteral("room-pass-1");

class RoomScreens : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override {
        peer.client.SetMUCRoomHandler(&roomsB);
        // B's core keeps the room files it fetches here.
        peer.client.SetFileFolder(filesB.c_str());
        outsider.client.SetMUCRoomHandler(&roomsC);
        const audio::AudioFormat format = InputMoreView::formatForQuality(1);
        ASSERT_TRUE(audio::WavFile::write(app.home() + "/microphone.wav", format,
                                          mireval::test::toneSamples(format, 3.0)));
        audio::AudioDevice::setCurrent(std::make_unique<audio::FileAudioDevice>(
            app.home() + "/microphone.wav", app.home() + "/speaker"));
        nameScreenshotsAfterTest(QStringLiteral("rooms"));
    }
    void TearDown() override {
        audio::AudioDevice::setCurrent(nullptr);
        mireval::test::removeFolder(filesB);
    }

    // Puts the keyboard and the more panel away so the whole table shows.
    void hideKeyboard(RoomChatViewController& screen) {
        screen.inputBar()->resignFirstResponder();
        if (screen.layoutMover().isKeyboardShown())
            foundation::NotificationCenter::defaultCenter().post(
                uikit::Keyboard::WillHideNotification, nullptr, {});
        if (screen.layoutMover().isMorePanelShown())
            screen.backToMainButton();
        ASSERT_TRUE(WindowDriver::waitFor([&] {
            return screen.tableView()->frame() == screen.layoutMover().restingTableFrame();
        }));
    }

    // Runs the window and both other users' cores until `condition` holds.
    bool pump(const std::function<bool()>& condition) {
        return waitFor([&] {
            outsider.client.OnTimer();
            outsider.client.PumpOutgoing();
            return condition();
        });
    }

    QString databaseA() const {
        return DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite";
    }
    QStringList roomRowsAtA(const QString& room) const {
        return readRows(databaseA(),
                        "SELECT MessageType, MessageFrom, MessageText FROM MessageTabel WHERE "
                        "RoomJid = '" +
                            room + "' AND MessageType = 0 ORDER BY Z_PK");
    }

    // The shown messages of a room screen: "type|from me|text" for texts, "type|from me" for
    // files, in the order shown.
    static QStringList shown(const RoomChatViewController& screen) {
        QStringList rows;
        for (const auto& message : screen.history().messages()) {
            const int type = message->value("MessageType").toInt();
            QString row =
                QString::number(type) + "|" + (message->value("MessageFrom").toBool() ? "1" : "0");
            if (type == ChatMessageTypeText)
                row += "|" + message->value("MessageText").toString();
            rows << row;
        }
        return rows;
    }

    // Sends a picture from the room's more panel through the file dialog and its preview.
    void sendPictureFromA(const QString& path) {
        ASSERT_TRUE(app.sendPicture("roomMoreButton", "roomPanelPhotoButton", path));
    }

    // Holds the room panel's talk button until the recorder heard `seconds`.
    void recordAtA(double seconds) {
        if (app.visibleWidget("roomPanelTalkButton") == nullptr) {
            ASSERT_TRUE(app.tap("roomMoreButton"));
            ASSERT_TRUE(app.waitForWidget("roomPanelTalkButton"));
        }
        QWidget* talk = app.visibleWidget("roomPanelTalkButton");
        auto* panel = qobject_cast<InputMoreView*>(app.visibleWidget("roomMorePanel"));
        ASSERT_NE(panel, nullptr);
        QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
        ASSERT_TRUE(WindowDriver::waitFor([&] {
            return panel->audioRecorder() != nullptr &&
                   panel->audioRecorder()->currentTime() >= seconds;
        }));
        QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
    }

    // B makes a room (its name in `name`) and invites A; A is asked, joins, opens the room from
    // its conversation list, and its join reaches B. The room screen, or a fatal failure.
    MUCRoomViewController* openRoomMadeByB(char* name, size_t size) {
        MUCRoomViewController* screen = nullptr;
        openRoomMadeByB(name, size, screen);
        return screen;
    }
    void openRoomMadeByB(char* name, size_t size, MUCRoomViewController*& screen) {
        ASSERT_EQ(peer.client.CreateRoom(name, size), 0);
        const QString room = QString::fromUtf8(name);
        ASSERT_TRUE(pump([&] { return roomsB.Has("created " + room.toStdString()); }))
            << describe();
        ASSERT_EQ(peer.client.InviteToRoom(name, service.jid(kPhoneA.toStdString()).c_str()), 0);
        answerInvitationAtA(room);
        if (HasFatalFailure())
            return;
        screen = openRoomFromTheListAtA(room, "01-room-in-the-list");
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(pump([&] { return app.hub().session().conversationOnScreen().jid() == room; }));
        // A's join reaches B before anything A says.
        ASSERT_TRUE(pump([&] {
            return !roomsB.Starting("status " + room.toStdString() + " " + kPhoneA.toStdString())
                        .empty();
        })) << describe();
    }

    // A's conversation list shows `room`, and its row opens it; the room screen, or null.
    MUCRoomViewController* openRoomFromTheListAtA(const QString& room, const QString& screenshot) {
        DialogueViewController* list = app.hub().dialogueList();
        uikit::TableViewCell* roomCell = nullptr;
        const bool listed = pump([&] {
            const auto& rows = list->shownRows();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i]->value("RoomJid").toString() == room)
                    roomCell = list->tableView()->cellForRow(uikit::IndexPath{0, int(i)});
            return roomCell != nullptr && roomCell->isVisible();
        });
        EXPECT_TRUE(listed) << describe();
        if (!listed)
            return nullptr;
        EXPECT_TRUE(app.screenshot(screenshot));
        QTest::mouseClick(roomCell, Qt::LeftButton, {}, roomCell->rect().center());
        if (!app.waitForWidget("roomInputText"))
            return nullptr;
        return qobject_cast<MUCRoomViewController*>(
            list->navigationController()->topViewController());
    }

    // A's window asks about B's invitation into `room`, which A has not joined yet; A answers
    // with `button`.
    void answerInvitationAtA(const QString& room, int button = RoomInvitationAlert::JoinButton,
                             const QString& screenshot = QStringLiteral("00-invitation")) {
        ASSERT_TRUE(pump([&] { return invitationAlert(room) != nullptr; })) << describe();
        EXPECT_EQ(
            invitationAlert(room)->message(),
            foundation::localized("RoomInvitationMessage").replace(QLatin1String("%@"), kPhoneB));
        EXPECT_TRUE(
            roomsB.Starting("status " + room.toStdString() + " " + kPhoneA.toStdString()).empty());
        EXPECT_TRUE(app.screenshot(screenshot));
        ASSERT_TRUE(app.dismissAlert(button));
    }
    uikit::AlertView* invitationAlert(const QString& room) const {
        uikit::AlertView* shown = app.alert();
        return shown != nullptr && shown->objectName() == "roomInvitation_" + room ? shown
                                                                                   : nullptr;
    }

    // Both log in, and A opens the room B made; the room screen, or a fatal failure.
    // Opens the city room of `city` in 广东 and waits until it joined. The room screen, or a
    // fatal failure.
    CityChatRoomViewController* openCityRoom(const QString& city) {
        CityChatRoomViewController* screen = nullptr;
        openCityRoom(city, screen);
        return screen;
    }
    void openCityRoom(const QString& city, CityChatRoomViewController*& screen) {
        screen = app.hub().navigator().openCityRoom(
            nullptr, Navigator::CityRoom{QStringLiteral("广东"), city, true, true, false});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(app.waitForWidget("roomInputText"));
        ASSERT_TRUE(pump([&] { return !screen->chatRoomJid().isEmpty(); }));
    }

    MUCRoomViewController* logInAndOpenRoomMadeByB(char* name, size_t size) {
        logInBoth(kPhoneA, kPhoneB, kPassword);
        return HasFatalFailure() ? nullptr : openRoomMadeByB(name, size);
    }

    std::string describe() const {
        return "B: " + roomsB.Describe() + "\nC: " + roomsC.Describe() + "\nservice:\n" +
               service.log();
    }

    std::string filesB = mireval::test::makeTempFolder("mireval-room-files-b") + "/";
    RecordingRoomHandler roomsB;
    TestPeer outsider;
    RecordingRoomHandler roomsC;
};

TEST_F(RoomScreens, MembersExchangeTextsPicturesAndClipsWhichAnUninvitedUserCannotRead) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(service.addAccount(kPhoneC.toStdString(), kPassword.toStdString()));
    ASSERT_TRUE(outsider.LogIn(service.jid(kPhoneC.toStdString()), kPassword.toStdString()));

    // B makes a room and invites A: A's conversation list shows it, and its row opens it.
    char name[64] = {};
    MUCRoomViewController* screen = openRoomMadeByB(name, sizeof name);
    if (HasFatalFailure())
        return;
    const QString room = QString::fromUtf8(name);
    DialogueViewController* list = app.hub().dialogueList();

    // Texts both ways.
    ASSERT_TRUE(app.type("roomInputText", QStringLiteral("大家好 from A")));
    ASSERT_TRUE(app.pressReturn("roomInputText"));
    ASSERT_TRUE(pump([&] {
        return !roomsB
                    .Starting("message " + room.toStdString() + " " + kPhoneA.toStdString() +
                              " 大家好 from A")
                    .empty();
    })) << describe();
    ASSERT_EQ(peer.client.SendRoomText(name, "hello from B"), 0);
    ASSERT_TRUE(pump([&] {
        return shown(*screen) == QStringList{"0|1|大家好 from A", "0|0|hello from B"};
    })) << shown(*screen).join(", ").toStdString();
    hideKeyboard(*screen);
    EXPECT_TRUE(app.screenshot("02-texts", {"roomTable", "roomInputBar"}));

    // A picture and a clip from A reach B's core as files.
    const QString picture = app.home() + "/room-picture.png";
    ASSERT_TRUE(mireval::test::filledImage(QSize(64, 48), Qt::darkCyan).qImage().save(picture));
    sendPictureFromA(picture);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("file " + room.toStdString() + " " + kPhoneA.toStdString() + " 1");
    })) << describe();
    recordAtA(1.2);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("file " + room.toStdString() + " " + kPhoneA.toStdString() + " 2");
    })) << describe();

    // A picture and a clip from B reach A's screen, drawn in their cells.
    const QString pictureB = app.home() + "/from-b.jpg";
    ASSERT_TRUE(mireval::test::filledImage(QSize(80, 60), Qt::darkRed).qImage().save(pictureB));
    ASSERT_EQ(peer.client.SendRoomFile(name, pictureB.toUtf8().constData(), 1, nullptr), 0);
    char clip[512] = {};
    int duration = 0;
    ASSERT_EQ(peer.client.EncodeVoice((app.home() + "/microphone.wav").toUtf8().constData(), clip,
                                      sizeof clip, &duration),
              0);
    ASSERT_EQ(peer.client.SendRoomFile(name, clip, 2, nullptr), 0);
    ASSERT_TRUE(pump([&] {
        const QStringList rows = shown(*screen);
        return rows.count("1|0") == 1 && rows.count("2|0") == 1 && rows.count("1|1") == 1 &&
               rows.count("2|1") == 1;
    })) << shown(*screen).join(", ").toStdString()
        << describe();
    ASSERT_TRUE(pump([&] {
        for (const auto& message : screen->history().messages())
            if (!message->value("MessageFrom").toBool() &&
                message->value("MessageType").toInt() != ChatMessageTypeText &&
                !QFile::exists(message->value("MessageText").toString()))
                return false;
        return true;
    }));
    hideKeyboard(*screen);
    screen->tableView()->reloadData();
    bool pictureDrawn = false;
    bool clipDrawn = false;
    for (auto* cell : screen->tableView()->findChildren<ImageMessageCell*>())
        pictureDrawn |= cell->isVisible() && !cell->messageFrom();
    for (auto* cell : screen->tableView()->findChildren<VoiceMessageCell*>())
        clipDrawn |= cell->isVisible() && !cell->messageFrom();
    EXPECT_TRUE(pictureDrawn && clipDrawn);
    // A's own picture and clip reached the room: they show sent, not failed.
    EXPECT_TRUE(pump([&] {
        return readRows(databaseA(),
                        "SELECT MessageType, MessageStatus FROM MessageTabel WHERE "
                        "MessageFrom = 1 AND MessageType > 0 ORDER BY Z_PK") ==
               QStringList{"1|1", "2|1"};
    })) << readRows(databaseA(), "SELECT MessageType, MessageFrom, MessageStatus FROM MessageTabel")
               .join(", ")
               .toStdString();
    EXPECT_TRUE(app.screenshot("03-pictures-and-clips", {"roomTable"}));

    // C, not invited, can neither join nor read the room, nor speak in it.
    outsider.client.JoinRoom(name);
    outsider.client.QueryRoomHistory(name, "", 0, 5);
    outsider.client.SendRoomText(name, "C was here");
    outsider.client.PumpOutgoing();
    ASSERT_TRUE(peer.client.SendRoomText(name, "after C tried") == 0);
    hideKeyboard(*screen);
    ASSERT_TRUE(pump([&] { return shown(*screen).contains("0|0|after C tried"); }));
    // All C hears of the room is the end of a history it may not read.
    for (const std::string& event : roomsC.Starting("message"))
        EXPECT_EQ(event, "message " + room.toStdString() + "   - 1 0") << describe();
    EXPECT_TRUE(roomsC.Starting("file").empty()) << describe();
    EXPECT_FALSE(shown(*screen).contains("0|0|C was here"));
    EXPECT_TRUE(app.screenshot("04-outsider-shut-out", {"roomTable"}));

    // A leaves: B sees it go, and A's window forgets the room with its messages.
    screen->tableView()->scrollToRow(uikit::IndexPath{0, 0}, uikit::TableView::ScrollPosition::Top,
                                     false);
    ASSERT_TRUE(app.tap("roomExitButton"));
    uikit::ActionSheet* sheet = nullptr;
    ASSERT_TRUE(WindowDriver::waitFor([&] {
        sheet = app.window()->findChild<uikit::ActionSheet*>("roomLeaveSheet");
        return sheet != nullptr && sheet->isVisible();
    }));
    EXPECT_TRUE(app.screenshot("05-leaving"));
    screen->actionSheetClickedButtonAtIndex(sheet, sheet->destructiveButtonIndex());
    ASSERT_TRUE(pump([&] {
        return list->navigationController()->topViewController() == list &&
               readRows(databaseA(), "SELECT count(*) FROM MessageTabel WHERE RoomJid = '" + room +
                                         "'") == QStringList{"0"} &&
               readRows(databaseA(), "SELECT count(*) FROM ChatRoomTable WHERE RoomJid = '" + room +
                                         "'") == QStringList{"0"};
    }));
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("status " + room.toStdString() + " " + kPhoneA.toStdString() + " 9");
    })) << describe();
    for (const auto& row : list->rows())
        EXPECT_NE(row->value("RoomJid").toString(), room);
    EXPECT_TRUE(app.screenshot("06-room-left"));
}

// As in a chat, with the window's real animations: back from the full view of a member's picture,
// the room is as it was, its table scrolled as far and its last text above the input bar.
TEST_F(RoomScreens, BackFromAPictureTheRoomIsAsItWas) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    char name[64] = {};
    MUCRoomViewController* screen = openRoomMadeByB(name, sizeof name);
    if (HasFatalFailure())
        return;
    const QString picture = app.home() + "/from-b.jpg";
    ASSERT_TRUE(mireval::test::filledImage(QSize(160, 120), Qt::darkRed).qImage().save(picture));
    ASSERT_EQ(peer.client.SendRoomFile(name, picture.toUtf8().constData(), 1, nullptr), 0);
    ASSERT_TRUE(pump([&] {
        ImageMessageCell* cell = app.lowestShownPictureCell();
        return cell != nullptr && !cell->previewPath().isEmpty();
    })) << describe();
    // Texts enough to scroll the table to its end.
    const QStringList texts = {"一", "二", "三", "四"};
    for (const QString& text : texts)
        ASSERT_EQ(peer.client.SendRoomText(name, text.toUtf8().constData()), 0);
    ASSERT_TRUE(pump([&] { return shown(*screen).endsWith("0|0|" + texts.last()); }))
        << shown(*screen).join(", ").toStdString();
    hideKeyboard(*screen);
    const mireval::test::ChatLayout before = app.chatLayout("room");
    ASSERT_GT(before.scrolled, 0) << "the texts do not scroll the table";
    ASSERT_NE(before.lastRowEnd, -1);
    ASSERT_LE(before.lastRowEnd, before.inputBarTop);
    EXPECT_TRUE(app.screenshot("before-the-picture", {"roomTable", "roomInputBar"}));

    ASSERT_TRUE(app.viewPictureAndGoBack(app.lowestShownPictureCell(), "the-picture"));
    EXPECT_TRUE(app.screenshot("back-in-the-room", {"roomTable", "roomInputBar"}));
    EXPECT_EQ(app.chatLayout("room"), before);
}

// An invitation is A's to answer: declined, nothing of the room reaches A's window; asked again,
// A joins. In the room, the texts of a member A black-listed never show, whoever owns the room.
TEST_F(RoomScreens, AnInvitationIsTheUsersToAnswerAndABlackListedMembersTextsNeverShow) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(service.addAccount(kPhoneC.toStdString(), kPassword.toStdString()));
    ASSERT_TRUE(outsider.LogIn(service.jid(kPhoneC.toStdString()), kPassword.toStdString()));
    roomsC.acceptingFor = &outsider.client;
    char name[64] = {};
    ASSERT_EQ(peer.client.CreateRoom(name, sizeof name), 0);
    const QString room = QString::fromUtf8(name);
    const std::string roomName = room.toStdString();
    ASSERT_TRUE(pump([&] { return roomsB.Has("created " + roomName); })) << describe();

    ASSERT_EQ(peer.client.InviteToRoom(name, service.jid(kPhoneA.toStdString()).c_str()), 0);
    answerInvitationAtA(room, RoomInvitationAlert::DeclineButton, "07-invitation-to-decline");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pump([&] {
        return service.log().find(kPhoneA.toStdString() + " declined the invitation to room " +
                                  roomName) != std::string::npos;
    })) << describe();
    ASSERT_EQ(peer.client.SendRoomText(name, "after A declined"), 0);
    EXPECT_TRUE(app.screenshot("08-declined"));
    // Asked again (behind that text on A's stream), A joins and opens the room.
    ASSERT_EQ(peer.client.InviteToRoom(name, service.jid(kPhoneA.toStdString()).c_str()), 0);
    answerInvitationAtA(room, RoomInvitationAlert::JoinButton, "09-invitation-to-join");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(readRows(databaseA(),
                       "SELECT count(*) FROM MessageTabel WHERE MessageText = "
                       "'after A declined'"),
              QStringList{"0"});

    // C accepts its invitation too; A black-lists C from C's profile, over the list.
    ASSERT_EQ(peer.client.InviteToRoom(name, service.jid(kPhoneC.toStdString()).c_str()), 0);
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("status " + roomName + " " + kPhoneC.toStdString() + " 0");
    })) << describe();
    DialogueViewController* list = app.hub().dialogueList();
    const QString jidC = QString::fromStdString(service.jid(kPhoneC.toStdString()));
    ASSERT_NE(app.hub().navigator().showFriendInfo(list->navigationController(), jidC, 0), nullptr);
    ASSERT_TRUE(app.tap("friendshipMenuButton"));
    ASSERT_TRUE(app.tapText(QStringLiteral("列入黑名单")));
    ASSERT_TRUE(app.tapText(QStringLiteral("确定")));
    ASSERT_TRUE(pump([&] {
        return readRows(databaseA(), "SELECT InBlackList FROM ContactsTable WHERE UserJid = '" +
                                         jidC + "'") == QStringList{"1"} &&
               list->navigationController()->topViewController() == list;
    })) << describe();

    // A opens the room; C speaks, then B: B hears both, A's room only B.
    MUCRoomViewController* screen = openRoomFromTheListAtA(room, "10-black-listed-c");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(outsider.client.SendRoomText(name, "from the black-listed"), 0);
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("message " + roomName + " " + kPhoneC.toStdString() +
                          " from the black-listed - 0 1");
    })) << describe();
    ASSERT_EQ(peer.client.SendRoomText(name, "from B"), 0);
    hideKeyboard(*screen);
    ASSERT_TRUE(pump([&] { return shown(*screen).contains("0|0|from B"); }))
        << shown(*screen).join(", ").toStdString();
    EXPECT_FALSE(shown(*screen).contains("0|0|from the black-listed"));
    EXPECT_EQ(readRows(databaseA(),
                       "SELECT count(*) FROM MessageTabel WHERE MessageText = "
                       "'from the black-listed'"),
              QStringList{"0"});
    EXPECT_TRUE(app.screenshot("11-black-listed-member-unheard", {"roomTable"}));
}

// An invitation left unanswered is asked again at the next login, where both answers work. A
// logs out with B's invitation on screen (it goes with the account); B invites A into a second
// room meanwhile; logged in again, A is asked about both, the older first, joins the first
// room and declines the second.
TEST_F(RoomScreens, AnUnansweredInvitationIsAskedAgainAtTheNextLoginWhereBothAnswersWork) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    const std::string jidA = service.jid(kPhoneA.toStdString());
    char first[64] = {};
    ASSERT_EQ(peer.client.CreateRoom(first, sizeof first), 0);
    const QString roomOne = QString::fromUtf8(first);
    ASSERT_TRUE(pump([&] { return roomsB.Has("created " + roomOne.toStdString()); })) << describe();
    ASSERT_EQ(peer.client.InviteToRoom(first, jidA.c_str()), 0);
    ASSERT_TRUE(pump([&] { return invitationAlert(roomOne) != nullptr; })) << describe();

    app.hub().session().logout();
    ASSERT_TRUE(app.waitForWidget("usernameField"));
    EXPECT_EQ(app.alert(), nullptr);
    char second[64] = {};
    ASSERT_EQ(peer.client.CreateRoom(second, sizeof second), 0);
    const QString roomTwo = QString::fromUtf8(second);
    ASSERT_TRUE(pump([&] { return roomsB.Has("created " + roomTwo.toStdString()); })) << describe();
    ASSERT_EQ(peer.client.InviteToRoom(second, jidA.c_str()), 0);
    ASSERT_TRUE(pump([&] {
        return service.log().find(kPhoneB.toStdString() + " invited " + kPhoneA.toStdString() +
                                  " to room " + roomTwo.toStdString()) != std::string::npos;
    })) << describe();

    ASSERT_TRUE(app.logIn(kPhoneA, kPassword));
    answerInvitationAtA(roomOne, RoomInvitationAlert::JoinButton, "12-asked-again-at-login");
    if (HasFatalFailure())
        return;
    answerInvitationAtA(roomTwo, RoomInvitationAlert::DeclineButton, "13-the-second-one");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pump([&] {
        return service.log().find(kPhoneA.toStdString() + " declined the invitation to room " +
                                  roomTwo.toStdString()) != std::string::npos &&
               roomsB.Has("status " + roomOne.toStdString() + " " + kPhoneA.toStdString() + " 0");
    })) << describe();
    EXPECT_NE(openRoomFromTheListAtA(roomOne, "14-joined-at-login"), nullptr);
    EXPECT_EQ(readRows(databaseA(),
                       "SELECT count(*) FROM ChatRoomTable WHERE RoomJid = '" + roomTwo + "'"),
              QStringList{"0"});
}

// A picture's upload that ends after the user closed its room screen is recorded all the same:
// the room has it, and the row shows it sent when the room is opened again.
TEST_F(RoomScreens, APictureEndsSentAfterItsRoomScreenClosedMidUpload) {
    char name[64] = {};
    MUCRoomViewController* screen = logInAndOpenRoomMadeByB(name, sizeof name);
    if (HasFatalFailure())
        return;
    const QString room = QString::fromUtf8(name);
    // Noise, so that the picture stays large once encoded and its upload takes many chunks.
    const QString picture = app.home() + "/noise.png";
    ASSERT_TRUE(mireval::test::noiseImage(QSize(640, 480), 52).save(picture));
    const QString ownPictures = "SELECT MessageStatus FROM MessageTabel WHERE RoomJid = '" + room +
                                "' AND MessageFrom = 1 AND MessageType = 1";
    // The service holds still while the picture is handed over and the screen closes, so the
    // upload is under way, and not done, once the screen has gone.
    ASSERT_EQ(::kill(service.pid(), SIGSTOP), 0);
    struct Resume {
        int pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{service.pid()};
    sendPictureFromA(picture);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(pump([&] {
        return readRows(databaseA(), ownPictures) == QStringList{"0"} &&
               app.hub().dialogueList()->navigationController()->topViewController() == screen;
    })) << readRows(databaseA(), ownPictures).join(", ").toStdString();
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_TRUE(pump([&] { return app.hub().session().conversationOnScreen().isEmpty(); }));
    EXPECT_EQ(readRows(databaseA(), ownPictures), QStringList{"0"}) << "not mid-upload";

    const int ticksBefore = app.hub().session().reader().sessionTicks();
    ASSERT_EQ(::kill(service.pid(), SIGCONT), 0);
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("file " + room.toStdString() + " " + kPhoneA.toStdString() + " 1");
    })) << describe();
    EXPECT_TRUE(pump([&] { return readRows(databaseA(), ownPictures) == QStringList{"1"}; }))
        << readRows(databaseA(), ownPictures).join(", ").toStdString();
    // A chunk goes as soon as the service acknowledged an earlier one, not one a tick of the
    // session (50 ms), which made a tick for every chunk.
    const int ticks = app.hub().session().reader().sessionTicks() - ticksBefore;
    const QString ownRow =
        " FROM MessageTabel WHERE RoomJid = '" + room + "' AND MessageFrom = 1 AND MessageType = 1";
    const QString sent = readRows(databaseA(), "SELECT SendFilePath" + ownRow).value(0);
    const int chunks = int(QFileInfo(sent).size() / 2048);
    EXPECT_LT(ticks, chunks * 3 / 4) << ticks << " ticks for " << chunks << " chunks";
    EXPECT_TRUE(app.screenshot("02-closed-mid-upload"));
}

// The editing mode deletes the marked messages from the screen and the store, and the members
// button comes back in place of its cancel button; clearing all empties the room's messages.
TEST_F(RoomScreens, TheEditingModeDeletesMarkedMessagesAndClearsAll) {
    char name[64] = {};
    MUCRoomViewController* screen = logInAndOpenRoomMadeByB(name, sizeof name);
    if (HasFatalFailure())
        return;
    const QString room = QString::fromUtf8(name);
    for (const char* text : {"one", "two", "three"})
        ASSERT_EQ(peer.client.SendRoomText(name, text), 0);
    const QStringList three{"0|0|one", "0|0|two", "0|0|three"};
    ASSERT_TRUE(pump([&] { return shown(*screen) == three && roomRowsAtA(room) == three; }))
        << shown(*screen).join(", ").toStdString();
    hideKeyboard(*screen);
    uikit::NavigationItem* bar = screen->navigationItem();
    EXPECT_EQ(bar->rightBarButtonItem()->objectName(), "roomMembersButton");

    ASSERT_TRUE(app.tap("roomEditButton"));
    EXPECT_TRUE(screen->tableView()->isEditing());
    EXPECT_FALSE(screen->editButton()->isEnabled());
    EXPECT_EQ(bar->rightBarButtonItem()->objectName(), "chatCancelButton");
    screen->didSelectRow(*screen->tableView(),
                         {0, screen->tableRowOf(screen->history().messages()[1])});
    ASSERT_EQ(screen->deleteArray().size(), 1u);
    EXPECT_TRUE(app.screenshot("01-editing", {"roomEditButton", "roomDeleteButton"}));
    ASSERT_TRUE(app.tap("roomDeleteButton"));
    EXPECT_EQ(shown(*screen), (QStringList{"0|0|one", "0|0|three"}));
    EXPECT_TRUE(pump([&] {
        return roomRowsAtA(room) == QStringList{"0|0|one", "0|0|three"};
    })) << roomRowsAtA(room).join(", ").toStdString();
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_TRUE(screen->editButton()->isEnabled());
    EXPECT_EQ(screen->deleteButton(), nullptr);
    EXPECT_EQ(bar->rightBarButtonItem()->objectName(), "roomMembersButton");

    ASSERT_TRUE(app.tap("roomEditButton"));
    screen->clearAllMessage();
    auto* sheet = app.window()->findChild<uikit::ActionSheet*>("roomClearAllSheet");
    ASSERT_NE(sheet, nullptr);
    screen->actionSheetClickedButtonAtIndex(sheet, sheet->destructiveButtonIndex());
    EXPECT_TRUE(screen->history().isEmpty());
    EXPECT_TRUE(pump([&] { return roomRowsAtA(room).isEmpty(); }))
        << roomRowsAtA(room).join(", ").toStdString();
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_FALSE(screen->editButton()->isEnabled());
    EXPECT_EQ(bar->rightBarButtonItem()->objectName(), "roomMembersButton");
    EXPECT_EQ(app.hub().dialogueList()->navigationController()->topViewController(), screen)
        << "clearing all stays in the room";
}

TEST_F(RoomScreens, ACityRoomIsPagedToTheEndOfItsHistoryAndSwitchedToAnotherCity) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    // B speaks seven times in Guangzhou's room before A comes.
    char name[32] = {};
    ASSERT_EQ(peer.client.JoinRegionRoom("广东", "广州", name, sizeof name), 0);
    const std::string room = name;
    ASSERT_TRUE(pump([&] { return !roomsB.Starting("status " + room).empty(); })) << describe();
    for (int i = 1; i <= 7; ++i)
        ASSERT_EQ(peer.client.SendRoomText(name, ("广州 " + std::to_string(i)).c_str()), 0);
    // B's own newest history entry shows the service has all seven.
    ASSERT_EQ(peer.client.QueryRoomHistory(name, "", 0, 1), 0);
    ASSERT_TRUE(pump([&] {
        return !roomsB.Starting("message " + room + " " + kPhoneB.toStdString() + " 广州 7 ")
                    .empty();
    })) << describe();

    CityChatRoomViewController* screen = app.hub().navigator().openCityRoom(
        nullptr,
        Navigator::CityRoom{QStringLiteral("广东"), QStringLiteral("广州"), true, true, false});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(app.waitForWidget("roomInputText"));
    ASSERT_TRUE(pump([&] { return screen->chatRoomJid() == QString::fromStdString(room); }));
    EXPECT_EQ(app.hub().navigator().cityChatRoom(), screen);
    // The first page holds the newest five, oldest on top.
    const QStringList newest{"0|0|广州 3", "0|0|广州 4", "0|0|广州 5", "0|0|广州 6", "0|0|广州 7"};
    ASSERT_TRUE(pump([&] { return shown(*screen) == newest; }))
        << shown(*screen).join(", ").toStdString() << describe();
    EXPECT_TRUE(screen->haveMoreHistory());
    EXPECT_TRUE(app.screenshot("01-first-page", {"roomTable", "roomMembersStrip"}));
    // Pulling the list down asks for the next page, which is the last.
    screen->loadMoreHistoryMsg();
    ASSERT_TRUE(pump([&] { return shown(*screen).size() == 7; }))
        << shown(*screen).join(", ").toStdString();
    EXPECT_EQ(shown(*screen).mid(0, 2), (QStringList{"0|0|广州 1", "0|0|广州 2"}));
    ASSERT_TRUE(pump([&] { return !screen->haveMoreHistory(); }));
    const int asked = screen->queryHistoryIndex();
    screen->loadMoreHistoryMsg();
    EXPECT_EQ(screen->queryHistoryIndex(), asked) << "a room at its end is not asked again";
    EXPECT_TRUE(app.screenshot("02-history-to-the-end", {"roomTable"}));

    // A live text, and A's own.
    ASSERT_EQ(peer.client.SendRoomText(name, "live from B"), 0);
    ASSERT_TRUE(app.type("roomInputText", QStringLiteral("A in 广州")));
    ASSERT_TRUE(app.pressReturn("roomInputText"));
    // The members' strip gives way to the keyboard.
    EXPECT_TRUE(screen->membersStrip()->isHidden());
    ASSERT_TRUE(pump([&] {
        const QStringList rows = shown(*screen);
        return rows.size() == 9 && rows.contains("0|0|live from B") &&
               rows.contains("0|1|A in 广州");
    })) << shown(*screen).join(", ").toStdString();
    ASSERT_TRUE(pump([&] {
        return !roomsB.Starting("message " + room + " " + kPhoneA.toStdString() + " A in 广州 ")
                    .empty();
    })) << describe();

    // Switching city: the chooser's province and city; the screen leaves Guangzhou, joins
    // Shenzhen and remembers it first among the recent cities.
    ASSERT_TRUE(app.tapRightBarButton());
    ProvinceController* chooser = nullptr;
    ASSERT_TRUE(pump([&] {
        chooser =
            qobject_cast<ProvinceController*>(screen->navigationController()->topViewController());
        return chooser != nullptr && chooser->isViewLoaded() && chooser->view()->isVisible();
    }));
    int guangdong = -1;
    for (int i = 0; i < chooser->provinecesArray().size(); ++i)
        if (chooser->provinecesArray()[i].name == QStringLiteral("广东"))
            guangdong = i;
    ASSERT_GE(guangdong, 0);
    chooser->tableView()->scrollToRow(uikit::IndexPath{1, guangdong},
                                      uikit::TableView::ScrollPosition::Middle, false);
    EXPECT_TRUE(app.screenshot("03-choosing-a-province"));
    ASSERT_TRUE(app.waitForText(QStringLiteral("广东")));
    ASSERT_TRUE(app.tapText(QStringLiteral("广东")));
    ASSERT_TRUE(app.waitForText(QStringLiteral("深圳")));
    ASSERT_TRUE(app.tapText(QStringLiteral("深圳")));
    ASSERT_TRUE(app.waitForWidget("roomInputText"));
    ASSERT_TRUE(pump([&] {
        return !screen->chatRoomJid().isEmpty() &&
               screen->chatRoomJid() != QString::fromStdString(room);
    }));
    EXPECT_EQ(screen->joinCityName, QStringLiteral("深圳"));
    EXPECT_EQ(screen->title(), QStringLiteral("深圳"));
    EXPECT_TRUE(screen->history().isEmpty());
    ASSERT_TRUE(pump([&] {
        return !roomsB.Starting("status " + room + " " + kPhoneA.toStdString() + " 9").empty() ||
               !roomsB.Starting("status " + room + " " + kPhoneA.toStdString() + " 5").empty();
    })) << describe();
    const auto recent =
        foundation::PropertyList::readFile(QDir(DBManager::sharedDBManager().storeFolder())
                                               .filePath(QStringLiteral("JoinHistory.plist")));
    ASSERT_TRUE(recent.has_value());
    EXPECT_EQ(recent->toStringList(), QStringList{QStringLiteral("广东 深圳")});
    // B's text in Guangzhou no longer reaches A's screen.
    ASSERT_EQ(peer.client.SendRoomText(name, "still in 广州"), 0);
    peer.client.PumpOutgoing();
    ASSERT_TRUE(app.type("roomInputText", QStringLiteral("A in 深圳")));
    ASSERT_TRUE(app.pressReturn("roomInputText"));
    ASSERT_TRUE(pump([&] { return shown(*screen) == QStringList{"0|1|A in 深圳"}; }))
        << shown(*screen).join(", ").toStdString();
    hideKeyboard(*screen);
    EXPECT_FALSE(screen->membersStrip()->isHidden());
    EXPECT_TRUE(app.screenshot("04-switched-city", {"roomTable"}));

    // A new login, after the service came back, joins Shenzhen's room again: B, joining it,
    // finds A there.
    const QString shenzhen = screen->chatRoomJid();
    service.stop();
    ASSERT_TRUE(WindowDriver::waitFor(
        [&] { return app.hub().session().currNetworkStatus() != Session::Online; }));
    ASSERT_TRUE(service.restart()) << service.log();
    ASSERT_TRUE(WindowDriver::waitFor(
        [&] { return app.hub().session().currNetworkStatus() == Session::Online; }));
    ASSERT_TRUE(peer.LogIn(service.jid(kPhoneB.toStdString()), kPassword.toStdString()));
    char again[32] = {};
    ASSERT_EQ(peer.client.JoinRegionRoom("广东", "深圳", again, sizeof again), 0);
    ASSERT_EQ(QString::fromUtf8(again), shenzhen);
    ASSERT_TRUE(pump([&] {
        return roomsB.Has("status " + shenzhen.toStdString() + " " + kPhoneA.toStdString() + " 0");
    })) << describe();
    EXPECT_EQ(app.hub().session().conversationOnScreen().jid(), shenzhen);

    // Back out of the screen: the room is left and the hub no longer rejoins it.
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_TRUE(pump([&] { return app.hub().navigator().cityChatRoom() == nullptr; }));
}

// A text from a friend while the city room is on screen: the "new message" notice shows under
// the room's bar, whose title and back button stay in sight and take the tap.
TEST_F(RoomScreens, TheNewMessageNoticeLeavesTheCityRoomsBarInSight) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    CityChatRoomViewController* screen = openCityRoom(QStringLiteral("佛山"));
    if (HasFatalFailure())
        return;

    ASSERT_EQ(peer.client.SendChatText(service.jid(kPhoneA.toStdString()).c_str(), "hi"), 0);
    StatusBarView* notice = app.window()->findChild<StatusBarView*>();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(pump([&] { return notice->isVisible(); })) << describe();
    uikit::NavigationBar* bar = screen->navigationController()->navigationBar();
    const QRect barArea(bar->mapTo(app.window(), QPoint(0, 0)), bar->size());
    const QRect noticeArea(notice->mapTo(app.window(), QPoint(0, 0)), notice->size());
    EXPECT_FALSE(noticeArea.intersects(barArea))
        << "the notice at y " << noticeArea.y() << " lies over the bar down to "
        << barArea.bottom();
    EXPECT_TRUE(app.screenshot("06-new-message-notice", {"roomTable"}));
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_TRUE(pump([&] { return app.hub().navigator().cityChatRoom() == nullptr; }));
}

// A member who is no contact has their profile asked for, and the strip shows their picture
// once it came.
TEST_F(RoomScreens, TheMemberStripShowsAStrangersPictureOnceTheirProfileCame) {
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    // B's profile at the service holds a picture of its own.
    QByteArray picture;
    QBuffer buffer(&picture);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    const QImage face = mireval::test::filledImage(QSize(48, 48), Qt::darkMagenta).qImage();
    ASSERT_TRUE(face.save(&buffer, "PNG"));
    const QString vcards = QString::fromStdString(service.stateFolder()) + "/vcards";
    ASSERT_TRUE(QDir().mkpath(vcards));
    QFile card(vcards + "/" + kPhoneB + ".xml");
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write(
        "<vCard xmlns='vcard-temp'><NICKNAME>Stranger B</NICKNAME><PHOTO><TYPE>image/png"
        "</TYPE><BINVAL>" +
        picture.toBase64() + "</BINVAL></PHOTO></vCard>");
    card.close();

    CityChatRoomViewController* screen = openCityRoom(QStringLiteral("深圳"));
    if (HasFatalFailure())
        return;
    char name[32] = {};
    ASSERT_EQ(peer.client.JoinRegionRoom("广东", "深圳", name, sizeof name), 0);
    ASSERT_EQ(QString::fromUtf8(name), screen->chatRoomJid());
    ASSERT_TRUE(pump([&] { return screen->members().contains(kPhoneB); })) << describe();

    const QString memberName = "roomMember-" + kPhoneB;
    const auto shownPicture = [&] {
        auto* member = app.visible<uikit::Button>(memberName);
        return member != nullptr ? member->currentBackgroundImage().qImage() : QImage();
    };
    ASSERT_TRUE(pump([&] {
        const QImage shown = shownPicture();
        return !shown.isNull() &&
               shown.pixelColor(shown.width() / 2, shown.height() / 2) == face.pixelColor(24, 24);
    })) << "the strip kept the default picture";
    EXPECT_TRUE(app.screenshot("05-member-strip-stranger", {"roomMembersStrip"}));
}

// Without a microphone the talk button says why nothing is recorded; without a speaker a clip
// says why it is not heard.
TEST_F(RoomScreens, WithoutMicrophoneOrSpeakerTheRoomSaysSo) {
    audio::AudioDevice::setCurrent(
        std::make_unique<audio::FileAudioDevice>(QString(), QStringLiteral("/dev/null/speaker")));
    logInBoth(kPhoneA, kPhoneB, kPassword);
    if (HasFatalFailure())
        return;
    CityChatRoomViewController* screen = openCityRoom(QStringLiteral("珠海"));
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(app.tap("roomMoreButton"));
    ASSERT_TRUE(app.waitForWidget("roomPanelTalkButton"));
    QWidget* talk = app.visibleWidget("roomPanelTalkButton");
    QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
    EXPECT_EQ(app.waitForAlert(), foundation::localized("AlertTitle") + " / " +
                                      foundation::localized("NoMicrophoneToRecord"));
    QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
    EXPECT_TRUE(app.screenshot("06-no-microphone"));
    ASSERT_TRUE(app.dismissAlert());
    hideKeyboard(*screen);

    // B's clip arrives; touching it finds no speaker.
    char name[32] = {};
    ASSERT_EQ(peer.client.JoinRegionRoom("广东", "珠海", name, sizeof name), 0);
    const audio::AudioFormat format = audio::AudioFormat::call();
    const QString tone = app.home() + "/tone.wav";
    ASSERT_TRUE(audio::WavFile::write(tone, format, mireval::test::toneSamples(format, 2.0)));
    char clip[512] = {};
    int duration = 0;
    ASSERT_EQ(peer.client.EncodeVoice(tone.toUtf8().constData(), clip, sizeof clip, &duration), 0);
    ASSERT_EQ(peer.client.SendRoomFile(name, clip, 2, nullptr), 0);
    VoiceMessageCell* cell = nullptr;
    ASSERT_TRUE(pump([&] {
        for (auto* shown : screen->tableView()->findChildren<VoiceMessageCell*>())
            if (shown->isVisible() && !shown->messageFrom())
                cell = shown;
        return cell != nullptr &&
               QFile::exists(screen->history().messages().back()->value("MessageText").toString());
    })) << describe();
    QWidget* bubble = cell->voiceMessage_Buble();
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    EXPECT_EQ(app.waitForAlert(), foundation::localized("AlertTitle") + " / " +
                                      foundation::localized("NoSpeakerToPlay"));
    EXPECT_TRUE(app.screenshot("07-no-speaker"));
}

}  // namespace

namespace {

// The recent-cities file: a city chosen goes first; one already listed changes places with the
// first; a province equal to its city is listed as the city alone.
TEST(RecentCities, TheCityChosenLastIsFirstAndEachIsListedOnce) {
    EXPECT_EQ(CityChatRoomViewController::cityTitle(QStringLiteral("广东"), QStringLiteral("深圳")),
              QStringLiteral("广东 深圳"));
    EXPECT_EQ(CityChatRoomViewController::cityTitle(QStringLiteral("北京"), QStringLiteral("北京")),
              QStringLiteral("北京"));
    EXPECT_EQ(CityChatRoomViewController::cityTitle({}, QStringLiteral("上海")),
              QStringLiteral("上海"));

    const QString path =
        QString::fromStdString(mireval::test::makeTempFolder("mireval-cities")) + "/cities.plist";
    struct Step {
        const char* chosen;
        bool isNew;
        QStringList listed;
    };
    const Step steps[] = {
        {"A", true, {"A"}},
        {"B", true, {"B", "A"}},
        {"C", true, {"C", "B", "A"}},
        {"D", true, {"D", "C", "B", "A"}},
        {"A", false, {"A", "C", "B", "D"}},  // entry 3 and entry 0 change places
        {"A", false, {"A", "C", "B", "D"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chosen);
        EXPECT_EQ(CityChatRoomViewController::rememberCity(path, step.chosen), step.isNew);
        EXPECT_EQ(foundation::PropertyList::readFile(path).value_or(QVariant()).toStringList(),
                  step.listed);
    }
    mireval::test::removeFolder(QFileInfo(path).path().toStdString());
}

}  // namespace
