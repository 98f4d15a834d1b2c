// Private rooms made from the window against the local service: A (the window) picks friends,
// names the room and invites one more from the member list; the invited users are cores in this
// process. A member who leaves drops out of A's member list; a user nobody invited is kept out.
// The room list shows the topic rooms and the recent cities. Screenshots in
// screenshots/room-screens-*.png.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Chat/DialogueViewController.h"
#include "Classes/Rooms/InvitedFriendCell.h"
#include "Classes/Rooms/InvitedFriendViewController.h"
#include "Classes/Rooms/MUCRoomMemberViewController.h"
#include "Classes/Rooms/TopicChatRoomViewController.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Rooms/RoomServices.h"
#include "Classes/Store/ConversationListWriter.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/RoomRowsWriter.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "core/CXmppClient.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "tests/support/LocalService.h"
#include "tests/support/RecordingConnectionHandler.h"
#include "tests/support/RecordingRoomHandler.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/window/DatabaseRows.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::LocalService;
using mireval::test::readRows;
using mireval::test::WindowDriver;

constexpr const char* kPassword = "room-secret";
const QString kPhoneA = QStringLiteral("13700000101");
const std::string kPhoneB = "13700000102";
const std::string kPhoneC = "13700000103";
const std::string kPhoneE = "13700000104";  // invited later from the member list
const std::string kPhoneD = "13700000105";  // invited by nobody

// A user other than the window's: a core with recorders.
struct RoomPeer {
    explicit RoomPeer(std::string number) : phone(std::move(number)) {
        client.SetConnectionHandler(&connection);
        client.SetMUCRoomHandler(&rooms);
    }
    std::string phone;
    RecordingConnectionHandler connection;
    RecordingRoomHandler rooms;
    CXmppClient client;
};

QString masked(const std::string& phone) {
    return HandPhoneNumber::setNumberDisplay(QString::fromStdString(phone));
}

class RoomScreensService : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.running()) << service.log();
        // A is friends with B, C and E; D is a stranger to everyone.
        std::string rosters = "{\"" + service.jid(kPhoneA.toStdString()) + "\": {";
        std::string back;
        for (const std::string& phone : {kPhoneB, kPhoneC, kPhoneE}) {
            rosters += (phone == kPhoneB ? "\"" : ", \"") + service.jid(phone) +
                       "\": {\"subscription\": \"both\"}";
            back += ", \"" + service.jid(phone) + "\": {\"" + service.jid(kPhoneA.toStdString()) +
                    "\": {\"subscription\": \"both\"}}";
        }
        rosters += "}" + back + "}";
        service.stop();
        std::ofstream(service.stateFolder() + "/rosters.json") << rosters;
        ASSERT_TRUE(service.restart()) << service.log();
        ASSERT_TRUE(service.addAccount(kPhoneA.toStdString(), kPassword));
        const char* names[] = {"Bob", "Cathy", "Eve", "Dan"};
        int named = 0;
        for (auto* peer : {&b, &c, &e, &d}) {
            ASSERT_TRUE(service.addAccount(peer->phone, kPassword));
            ASSERT_TRUE(service.setNickname(peer->phone, names[named++]));
            peer->client.SetTrustedCertificate(service.certificatePath());
            ASSERT_EQ(peer->client.Login(service.jid(peer->phone).c_str(), kPassword, 2, "device",
                                         "2.3", 1),
                      0);
            ASSERT_TRUE(peer->connection.PumpUntil(peer->client, "logged-in")) << service.log();
        }
        app.launch();
        ASSERT_TRUE(app.logIn(kPhoneA, QString::fromLatin1(kPassword)));
        ASSERT_TRUE(waitFor([&] {
            return app.hub().dialogueList() != nullptr &&
                   app.hub().session().currNetworkStatus() == Session::Online;
        })) << service.log();
        ASSERT_TRUE(waitFor([&] {
            return readRows(database(),
                            "SELECT COUNT(*) FROM ContactsTable WHERE IsFriends = 1 "
                            "AND UserJid != '10000'") == QStringList{"3"};
        })) << readRows(database(), "SELECT UserJid, IsFriends FROM ContactsTable")
                   .join(' ')
                   .toStdString();
    }

    // Runs the window's event loop and every peer's core until `condition` holds.
    bool waitFor(const std::function<bool()>& condition) {
        return WindowDriver::waitFor([&] {
            for (auto* peer : {&b, &c, &e, &d}) {
                peer->client.OnTimer();
                peer->client.PumpOutgoing();
            }
            return condition();
        });
    }
    bool await(RoomPeer& peer, const std::string& event) {
        return waitFor([&] { return peer.rooms.Has(event); });
    }
    QString database() const { return app.hub().session().folders().path() + "/mireval.sqlite"; }
    QStringList roomRow(const QString& roomJid) const {
        return readRows(database(),
                        "SELECT RoomName, Members, MemberTotal FROM ChatRoomTable "
                        "WHERE RoomJid = '" +
                            roomJid + "'");
    }
    std::string describe() const {
        std::string text;
        for (const auto* peer : {&b, &c, &e, &d})
            text += peer->phone + ": " + peer->rooms.Describe() + "\n";
        return text + "service log:\n" + service.log();
    }
    // The names the member list shows, top to bottom.
    QStringList shownMembers(MUCRoomMemberViewController& screen) const {
        QStringList names;
        for (const auto& member : screen.members())
            names.append(member.number);
        return names;
    }

    LocalService service;
    WindowDriver app{service};
    RoomPeer b{kPhoneB};
    RoomPeer c{kPhoneC};
    RoomPeer e{kPhoneE};
    RoomPeer d{kPhoneD};
};

TEST_F(RoomScreensService, APrivateRoomIsMadeNamedWidenedAndLeftAndKeepsStrangersOut) {
    app.setScreenshotPrefix("room-screens-");
    // The conversation list's create-room button opens the picker with A's three friends.
    ASSERT_TRUE(app.tap("createRoomButton"));
    ASSERT_TRUE(app.waitForWidget("invitedFriendTable"));
    ASSERT_TRUE(app.waitForText(masked(kPhoneE)));
    ASSERT_TRUE(app.tapText(masked(kPhoneB)));
    ASSERT_TRUE(app.tapText(masked(kPhoneC)));
    ASSERT_TRUE(app.waitForText("发起群聊(2)"));
    QStringList ticked;
    for (auto* cell : app.window()->findChildren<InvitedFriendCell*>())
        if (cell->isVisible() && cell->isChecked())
            ticked.append(cell->detailTextLabel()->text());
    ticked.sort();
    EXPECT_EQ(ticked, (QStringList{masked(kPhoneB), masked(kPhoneC)}));
    EXPECT_TRUE(app.screenshot("picker-two-chosen", {"invitedFriendTable"}));

    // "聊天" asks for the name; a name of blanks alone leaves "确定" disabled.
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(app.waitForWidget("roomNameField"));
    uikit::AlertView* nameAlert = app.alert();
    ASSERT_NE(nameAlert, nullptr);
    ASSERT_TRUE(app.type("roomNameField", "   "));
    EXPECT_FALSE(nameAlert->buttonAtIndex(1)->isEnabled());
    ASSERT_TRUE(app.clear("roomNameField"));
    ASSERT_TRUE(app.type("roomNameField", "周末 爬山"));
    EXPECT_TRUE(nameAlert->buttonAtIndex(1)->isEnabled());
    EXPECT_TRUE(app.screenshot("room-name", {"roomNameField"}));
    ASSERT_TRUE(app.dismissAlert(1));

    // The room is made, B and C are invited and stored as its members, the name becomes its
    // subject and the picker goes away.
    QString room;
    ASSERT_TRUE(waitFor([&] {
        const QStringList rows =
            readRows(database(), "SELECT RoomJid FROM ChatRoomTable WHERE RoomName = '周末 爬山'");
        room = rows.value(0);
        return !room.isEmpty() && app.visibleWidget("invitedFriendTable") == nullptr;
    })) << describe();
    const std::string roomName = room.toStdString();
    EXPECT_EQ(
        roomRow(room),
        QStringList{"周末 爬山|" + QString::fromStdString(kPhoneB + "," + kPhoneC + ",") + "|3"});
    const std::string inviter = service.jid(kPhoneA.toStdString());
    ASSERT_TRUE(await(b, "invited " + roomName + " by " + inviter)) << describe();
    ASSERT_TRUE(await(c, "invited " + roomName + " by " + inviter)) << describe();
    // They accept, B first: members are listed in the order they joined.
    ASSERT_EQ(b.client.JoinRoom(roomName.c_str()), 0);
    ASSERT_TRUE(await(b, "status " + roomName + " " + kPhoneB + " 0")) << describe();
    ASSERT_EQ(c.client.JoinRoom(roomName.c_str()), 0);
    ASSERT_TRUE(await(b, "subject " + roomName + " 周末 爬山")) << describe();
    ASSERT_TRUE(await(c, "status " + roomName + " " + kPhoneB + " 0")) << describe();
    // The new room's screen opened over the conversation list; back to the list.
    ASSERT_TRUE(app.waitForWidget("roomInputText"));
    ASSERT_TRUE(app.tapBackButton());
    EXPECT_TRUE(app.waitForText("周末 爬山"));
    EXPECT_TRUE(app.screenshot("room-in-list"));

    // The member list: A, B and C, counted as the room's title counts them.
    MUCRoomMemberViewController* members = app.hub().navigator().showRoomMembers(
        app.hub().dialogueList()->navigationController(), room);
    ASSERT_NE(members, nullptr);
    ASSERT_TRUE(app.waitForWidget("roomMemberTable"));
    ASSERT_TRUE(app.waitForText("聊天室成员(3)")) << describe();
    EXPECT_EQ(shownMembers(*members), (QStringList{kPhoneA, QString::fromStdString(kPhoneB),
                                                   QString::fromStdString(kPhoneC)}));
    EXPECT_EQ(members->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(app.screenshot("members-three", {"roomMemberTable", "addRoomMember", "exitRoom"}));

    // "添加新成员" offers only the friend who is not a member yet; E is invited.
    ASSERT_TRUE(app.tap("addRoomMember"));
    ASSERT_TRUE(app.waitForWidget("invitedFriendTable"));
    ASSERT_TRUE(app.waitForText(masked(kPhoneE)));
    EXPECT_EQ(app.visibleText(masked(kPhoneB)), nullptr);
    EXPECT_EQ(app.visibleText(masked(kPhoneC)), nullptr);
    ASSERT_TRUE(app.tapText(masked(kPhoneE)));
    EXPECT_TRUE(app.screenshot("invite-one-more", {"invitedFriendTable"}));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(await(e, "invited " + roomName + " by " + inviter)) << describe();
    ASSERT_TRUE(waitFor([&] {
        return roomRow(room) ==
               QStringList{"周末 爬山|" +
                           QString::fromStdString(kPhoneE + "," + kPhoneB + "," + kPhoneC + ",") +
                           "|3"};
    })) << roomRow(room).join(' ').toStdString();
    ASSERT_EQ(e.client.JoinRoom(roomName.c_str()), 0);
    ASSERT_TRUE(await(b, "status " + roomName + " " + kPhoneE + " 0")) << describe();

    // D, whom nobody invited, is kept out: no presence of it in the room, and what is said there
    // does not reach it.
    ASSERT_EQ(d.client.JoinRoom(roomName.c_str()), 0);
    ASSERT_EQ(d.client.QueryRoomMembers(roomName.c_str()), 0);
    ASSERT_TRUE(waitFor([&] {
        return service.log().find(kPhoneD + " may not join") != std::string::npos;
    })) << describe();
    ASSERT_EQ(b.client.SendRoomText(roomName.c_str(), "members only"), 0);
    ASSERT_TRUE(waitFor([&] {
        return !e.rooms.Starting("message " + roomName + " " + kPhoneB + " members only").empty();
    })) << describe();
    // Nor does it read the room's history: it is answered as for a room without any.
    ASSERT_EQ(d.client.QueryRoomHistory(roomName.c_str(), "9999-12-31 23:59:59", 0, 5), 0);
    ASSERT_TRUE(await(d, "message " + roomName + "   - 1 0")) << describe();
    d.rooms.events.erase(std::remove(d.rooms.events.begin(), d.rooms.events.end(),
                                     "message " + roomName + "   - 1 0"),
                         d.rooms.events.end());
    for (const std::string& prefix : {"message " + roomName, "members " + roomName,
                                      "subject " + roomName, "status " + roomName})
        EXPECT_TRUE(d.rooms.Starting(prefix).empty()) << describe();
    EXPECT_TRUE(b.rooms.Starting("status " + roomName + " " + kPhoneD).empty()) << describe();

    // C leaves; A's member list, opened again, shows A, then B and E in the server's order,
    // and counts them.
    ASSERT_EQ(c.client.LeaveRoom(roomName.c_str()), 0);
    ASSERT_TRUE(waitFor([&] {
        return !b.rooms.Starting("status " + roomName + " " + kPhoneC + " 9").empty();
    })) << describe();
    // C's membership goes with a request after its departure: B asks the service for the
    // members until C is no longer among them.
    const size_t before = b.rooms.Starting("members " + roomName).size();
    size_t asked = before;
    ASSERT_TRUE(waitFor([&] {
        const auto answers = b.rooms.Starting("members " + roomName);
        if (answers.size() < asked)
            return false;  // the last question is not answered yet
        if (answers.size() > before && answers.back().find(kPhoneC) == std::string::npos)
            return true;
        b.client.QueryRoomMembers(roomName.c_str());
        asked = answers.size() + 1;
        return false;
    })) << describe();
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_TRUE(waitFor([&] { return app.visibleWidget("roomMemberTable") == nullptr; }));
    members = app.hub().navigator().showRoomMembers(
        app.hub().dialogueList()->navigationController(), room);
    ASSERT_TRUE(waitFor([&] {
        return members->title() == "聊天室成员(3)" &&
               shownMembers(*members) == QStringList{kPhoneA, QString::fromStdString(kPhoneB),
                                                     QString::fromStdString(kPhoneE)};
    })) << shownMembers(*members).join(' ').toStdString()
        << describe();
    EXPECT_EQ(app.visibleText(masked(kPhoneC)), nullptr);
    EXPECT_EQ(
        roomRow(room),
        QStringList{"周末 爬山|" + QString::fromStdString(kPhoneB + "," + kPhoneE + ",") + "|3"});
    EXPECT_TRUE(app.screenshot("members-after-leaving", {"roomMemberTable"}));

    // A leaves too: the room goes from the store with its messages and A is back at the list.
    ASSERT_TRUE(app.tap("exitRoom"));
    ASSERT_TRUE(app.waitForWidget("exitRoomSheet"));
    EXPECT_TRUE(app.screenshot("leave-sheet", {"exitRoomSheet"}));
    ASSERT_TRUE(app.tapText("确定"));
    ASSERT_TRUE(waitFor([&] {
        return roomRow(room).isEmpty() &&
               app.hub().dialogueList()->navigationController()->viewControllers().size() == 1 &&
               app.visibleWidget("roomMemberTable") == nullptr;
    }));
    EXPECT_EQ(app.visibleText("周末 爬山"), nullptr);
    // B's text was unread; it went with the room, and so did its count on the first tab.
    EXPECT_EQ(app.hub().newMessageTotal(), 0);
    EXPECT_TRUE(app.hub()
                    .tabBarController()
                    ->viewControllers()
                    .first()
                    ->tabBarItem()
                    ->badgeValue()
                    .isEmpty());
    EXPECT_TRUE(app.screenshot("list-after-leaving"));
    ASSERT_TRUE(waitFor([&] {
        return !b.rooms.Starting("status " + roomName + " " + kPhoneA.toStdString() + " 9").empty();
    })) << describe();
}

TEST_F(RoomScreensService, OneFriendChosenOpensTheChatAndNoRoomIsMade) {
    ASSERT_TRUE(app.tap("createRoomButton"));
    ASSERT_TRUE(app.waitForWidget("invitedFriendTable"));
    ASSERT_TRUE(app.tapText(masked(kPhoneB)));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitFor([&] {
        auto* navigation = app.hub().dialogueList()->navigationController();
        return app.visibleWidget("invitedFriendTable") == nullptr &&
               navigation->viewControllers().size() == 2;
    }));
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(readRows(database(), "SELECT COUNT(*) FROM ChatRoomTable"), QStringList{"0"});
    EXPECT_EQ(service.log().find("created by " + kPhoneA.toStdString()), std::string::npos);
}

TEST_F(RoomScreensService, RoomListShowsTopicRoomsAndRecentCitiesAndKeepsTheFileInOrder) {
    app.setScreenshotPrefix("room-screens-");
    ASSERT_EQ(service.admin({"--topic-room", "股票聊天室"}), 0) << service.log();
    const QString history = app.hub().session().folders().path() + "/JoinHistory.plist";
    ASSERT_TRUE(foundation::PropertyList::writeFile(history,
                                                    QStringList{"广东 深圳", "北京", "浙江 杭州"}));

    // The fifth tab's "聊天室" application.
    uikit::TabBar* tabs = app.hub().tabBarController()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->itemRect(4).center().toPoint());
    ASSERT_TRUE(waitFor([&] { return app.hub().tabBarController()->selectedIndex() == 4; }));
    ASSERT_TRUE(app.waitForWidget("embeddedApp1"));
    ASSERT_TRUE(app.tap("embeddedApp1"));
    ASSERT_TRUE(app.waitForWidget("roomListTable"));
    auto* navigation = qobject_cast<uikit::NavigationController*>(
        app.hub().tabBarController()->selectedViewController());
    // A room chosen in the list opens its screen; back to the list.
    auto backToTheList = [&] {
        ASSERT_TRUE(app.waitForWidget("roomInputText"));
        ASSERT_TRUE(app.tapBackButton());
        ASSERT_TRUE(app.waitForWidget("roomListTable"));
    };
    auto* list = qobject_cast<TopicChatRoomViewController*>(navigation->topViewController());
    ASSERT_NE(list, nullptr);
    for (const QString& text : {"股票聊天室", "校园聊天室"})
        EXPECT_NE(app.visibleText(text), nullptr) << text.toStdString();
    EXPECT_TRUE(app.screenshot("room-list-topics", {"roomListTable"}));
    list->tableView()->scrollToRow({1, 3}, uikit::TableView::ScrollPosition::Bottom, false);
    for (const QString& text : {"同城聊天室", "广东 深圳", "北京", "浙江 杭州"})
        EXPECT_NE(app.visibleText(text), nullptr) << text.toStdString();
    EXPECT_TRUE(app.screenshot("room-list-cities", {"roomListTable"}));
    list->tableView()->scrollToRow({0, 0}, uikit::TableView::ScrollPosition::Top, false);

    // The stock topic joins its room (made ahead, its title its subject, so B meets A there)
    // and is stored as a topic room once.
    char stock[20] = {};
    ASSERT_EQ(b.client.JoinRegionRoom(nullptr, "股票聊天室", stock, sizeof stock), 0);
    ASSERT_TRUE(await(b, std::string("subject ") + stock + " 股票聊天室")) << describe();
    ASSERT_TRUE(app.tapText("股票聊天室"));
    ASSERT_TRUE(await(b, std::string("status ") + stock + " " + kPhoneA.toStdString() + " 0"))
        << describe();
    backToTheList();
    EXPECT_EQ(readRows(database(), "SELECT RoomJid, RoomName, roomType FROM ChatRoomTable"),
              QStringList{QString::fromLatin1(stock) + "|股票聊天室|5"});
    EXPECT_TRUE(app.hub().session().getJoinLocalRoomJids().contains(QString::fromLatin1(stock)));
    auto topicRowsListed = [&] {
        return std::count_if(app.hub().dialogueList()->rows().begin(),
                             app.hub().dialogueList()->rows().end(),
                             [](const auto& row) { return row->value("roomType").toInt() == 5; });
    };
    EXPECT_EQ(topicRowsListed(), 1) << "the conversation list shows the topic room";
    ASSERT_TRUE(app.tapText("股票聊天室"));
    backToTheList();
    EXPECT_EQ(readRows(database(), "SELECT COUNT(*) FROM ChatRoomTable"), QStringList{"1"});
    EXPECT_EQ(topicRowsListed(), 1);

    list->tableView()->scrollToRow({1, 3}, uikit::TableView::ScrollPosition::Bottom, false);
    // Choosing the third recent city brings it to the file's top; the list keeps its order.
    ASSERT_TRUE(app.tapText("浙江 杭州"));
    backToTheList();
    auto fileTitles = [&] {
        const auto value = foundation::PropertyList::readFile(history);
        return value ? value->toStringList() : QStringList();
    };
    EXPECT_EQ(fileTitles(), (QStringList{"浙江 杭州", "北京", "广东 深圳"}));
    // The own-city row joins the file's first entry and leaves the file as it is.
    ASSERT_TRUE(app.tapText("同城聊天室"));
    EXPECT_EQ(fileTitles(), (QStringList{"浙江 杭州", "北京", "广东 深圳"}));
    char hangzhou[20] = {};
    ASSERT_EQ(b.client.JoinRegionRoom("浙江", "杭州", hangzhou, sizeof hangzhou), 0);
    ASSERT_TRUE(await(b, std::string("status ") + hangzhou + " " + kPhoneA.toStdString() + " 0"))
        << describe();
}

}  // namespace

namespace {

TEST_F(RoomScreensService, RecentCitiesAreDeletedInsertedAndOddTitlesJoinNothing) {
    const QString history = app.hub().session().folders().path() + "/JoinHistory.plist";
    auto fileTitles = [&] {
        const auto value = foundation::PropertyList::readFile(history);
        return value ? value->toStringList() : QStringList();
    };
    const QString ownCity = QStringLiteral("同城聊天室");

    // Without the file the own-city row of a user with no city opens the profile editor and
    // joins the room of the empty name; nothing is written.
    TopicChatRoomViewController* list = app.hub().navigator().openTopicRoomList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(app.waitForWidget("roomListTable"));
    EXPECT_EQ(list->recentlyChatRoom(), QStringList{ownCity});
    list->didSelectRow(*list->tableView(), {1, 0});
    ASSERT_TRUE(waitFor([&] {
        return qobject_cast<UserInfoViewController*>(
                   list->navigationController()->topViewController()) != nullptr;
    }));
    char emptyName[20] = {};
    ASSERT_EQ(CXmppClient::MakeRegionRoomName(nullptr, "", emptyName, sizeof emptyName), 1);
    EXPECT_TRUE(
        app.hub().session().getJoinLocalRoomJids().contains(QString::fromLatin1(emptyName)));
    EXPECT_FALSE(QFile::exists(history));
    list->navigationController()->popToRootViewControllerAnimated(false);

    // With P, Q and "a b c": deleting list row 2 (file entry 1) writes P and "a b c"; a city the
    // room screen switched to goes below the own-city row; "a b c" joins no room, yet comes to
    // the file's top.
    ASSERT_TRUE(foundation::PropertyList::writeFile(history, QStringList{"P", "Q", "a b c"}));
    list = app.hub().navigator().openTopicRoomList();
    ASSERT_TRUE(app.waitForWidget("roomListTable"));
    EXPECT_EQ(list->recentlyChatRoom(), (QStringList{ownCity, "P", "Q", "a b c"}));
    EXPECT_FALSE(list->canEditRow(*list->tableView(), {1, 0}));
    EXPECT_FALSE(list->canEditRow(*list->tableView(), {0, 1}));
    list->commitEditingStyle(*list->tableView(), uikit::CellEditingStyle::Delete, {1, 2});
    EXPECT_EQ(fileTitles(), (QStringList{"P", "a b c"}));
    list->updataChatListWithTitle("上海");
    EXPECT_EQ(list->recentlyChatRoom(), (QStringList{ownCity, "上海", "P", "a b c"}));
    const auto joinedBefore = app.hub().session().getJoinLocalRoomJids();
    list->didSelectRow(*list->tableView(), {1, 3});
    EXPECT_EQ(app.hub().session().getJoinLocalRoomJids(), joinedBefore);
    EXPECT_EQ(fileTitles(), (QStringList{"a b c", "P"}));
}

}  // namespace

namespace {

TEST_F(RoomScreensService, ARoomAskedForOfflineIsReportedAndThePickerKeepsItsChoice) {
    ASSERT_TRUE(app.tap("createRoomButton"));
    ASSERT_TRUE(app.waitForWidget("invitedFriendTable"));
    ASSERT_TRUE(app.tapText(masked(kPhoneB)));
    ASSERT_TRUE(app.tapText(masked(kPhoneE)));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(app.waitForWidget("roomNameField"));
    ASSERT_TRUE(app.type("roomNameField", "离线"));
    service.stop();
    ASSERT_TRUE(app.waitForOffline());
    ASSERT_TRUE(app.dismissAlert(1));
    EXPECT_EQ(app.waitForAlert(), "提示 / 聊天室创建失败,请稍后再试");
    EXPECT_TRUE(app.screenshot("room-screens-offline"));
    ASSERT_TRUE(app.dismissAlert());
    EXPECT_NE(app.visibleWidget("invitedFriendTable"), nullptr);
    EXPECT_NE(app.visibleText("发起群聊(2)"), nullptr);
    EXPECT_EQ(readRows(database(), "SELECT COUNT(*) FROM ChatRoomTable"), QStringList{"0"});
}

}  // namespace

namespace {

TEST_F(RoomScreensService, RoomListOpensEachRoomWithItsProvinceCityAndWayBack) {
    // A client of its own that is not connected: the joins fail, the rooms open anyway.
    CXmppClient offline;
    RoomRowsWriter writer(DBManager::sharedDBManager());
    ConversationListWriter conversations(DBManager::sharedDBManager());
    QSet<QString> joined;
    mireval::test::ScreenLinks links;
    links.self = kPhoneA;
    links.onRoomJoinedHere = [&](const QString& room) { joined.insert(room); };
    RoomServices services{offline,
                          DBManager::sharedDBManager(),
                          app.hub().session().folders(),
                          writer,
                          conversations,
                          links,
                          links,
                          links};
    std::vector<Navigator::CityRoom> opened;
    links.onOpenCityRoom = [&](uikit::NavigationController*, const Navigator::CityRoom& room) {
        opened.push_back(room);
    };
    ASSERT_TRUE(foundation::PropertyList::writeFile(
        app.hub().session().folders().path() + "/JoinHistory.plist",
        QStringList{"广东 深圳", "北京"}));
    auto* list = new TopicChatRoomViewController(services);
    app.hub().dialogueList()->navigationController()->pushViewController(list, false);
    ASSERT_TRUE(app.waitForWidget("roomListTable"));

    list->didSelectRow(*list->tableView(), {0, 4});
    list->didSelectRow(*list->tableView(), {1, 1});
    list->didSelectRow(*list->tableView(), {1, 2});
    ASSERT_EQ(opened.size(), 3u);
    const std::vector<std::tuple<QString, QString, bool>> expected{
        {"", "校园聊天室", false}, {"广东", "深圳", true}, {"", "北京", true}};
    for (size_t n = 0; n < opened.size(); ++n) {
        EXPECT_EQ(std::make_tuple(opened[n].province, opened[n].city, opened[n].canSwitchChatRoom),
                  expected[n]);
        EXPECT_TRUE(opened[n].roomJid.isEmpty()) << "no room was joined";
    }
    EXPECT_TRUE(joined.isEmpty());
    // A failed topic join stores no room.
    EXPECT_EQ(readRows(database(), "SELECT COUNT(*) FROM ChatRoomTable"), QStringList{"0"});
    // The city room screen tells the list of a city new to the file.
    EXPECT_EQ(opened[0].roomList, nullptr);
    ASSERT_EQ(opened[1].roomList, list);
    opened[1].roomList->updataChatListWithTitle("上海");
    EXPECT_EQ(list->recentlyChatRoom().value(1), "上海");
    app.hub().dialogueList()->navigationController()->popToRootViewControllerAnimated(false);
    ASSERT_TRUE(waitFor([&] { return app.visibleWidget("roomListTable") == nullptr; }));
}

}  // namespace

namespace {

TEST_F(RoomScreensService, FriendsWhoseInvitationCouldNotGoOutAreNotStoredAsMembers) {
    // A client of its own that is in no room: every invitation is refused.
    CXmppClient offline;
    RoomRowsWriter writer(DBManager::sharedDBManager());
    ConversationListWriter conversations(DBManager::sharedDBManager());
    mireval::test::ScreenLinks links;
    links.self = kPhoneA;
    RoomServices services{offline,
                          DBManager::sharedDBManager(),
                          app.hub().session().folders(),
                          writer,
                          conversations,
                          links,
                          links,
                          links};
    const QString room = kPhoneA + "_1absent";
    const QString stored = QString::fromStdString(kPhoneB + ",");
    ASSERT_NE(writer.insertCreatedRoom(room, "R", stored, 2, "", QDateTime::currentDateTime()),
              nullptr);
    auto* picker = new InvitedFriendViewController(services);
    picker->isShowAllFriends = false;
    picker->roomName = room;
    app.hub().dialogueList()->presentModalViewController(picker, false);
    ASSERT_TRUE(app.waitForWidget("invitedFriendTable"));
    EXPECT_EQ(picker->allFriends().size(), 2u) << "B, a member, is not offered";
    ASSERT_TRUE(app.tapText(masked(kPhoneE)));
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitFor([&] { return app.visibleWidget("invitedFriendTable") == nullptr; }));
    EXPECT_EQ(roomRow(room), QStringList{"R|" + stored + "|2"});
}

}  // namespace
