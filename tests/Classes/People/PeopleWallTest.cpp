// The people wall end to end: the whole window against the local service with generated
// people. The wall is opened from the More tab, paged to its end as tiles, shown as a list,
// switched to the newest people, and a found user's profile opened by touching their tile.
// Screenshots in screenshots/people-wall-*.png.
#include <gtest/gtest.h>

#include <QSet>
#include <QTest>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/People/PhotoView.h"
#include "Classes/People/PhotoViewTileStyleCell.h"
#include "Classes/People/PhotoWellViewController.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/Profile/PhotoViewListStyleCell.h"
#include "Classes/Rooms/CityChatPreview.h"
#include "Classes/Rooms/CityChatRoomViewController.h"
#include "Classes/Bridges/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "Classes/Settings/EmbeddedAppViewController.h"
#include "Classes/Widgets/CQSegmentControl.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

using mireval::test::screenshotShows;

const QString kOwnPhone = QStringLiteral("13800138081");
const QString kPeerPhone = QStringLiteral("13800138082");
const QString kPassword = QStringLiteral("secret-wall");
constexpr int kGenerated = 130;
constexpr int kMoreTab = 4;

// The service's generated person n (service/mireval/seedpeople.py) has an avatar unless n is a
// multiple of 3 and is online unless n mod 4 is 3.
QSet<QString> onlineWithAvatar() {
    QSet<QString> phones;
    for (int n = 0; n < kGenerated; ++n)
        if (n % 3 != 0 && n % 4 != 3)
            phones.insert(QString::number(13900000000LL + n));
    return phones;
}

QStringList phonesOf(const QList<UserObjectInfo>& users) {
    QStringList phones;
    for (const UserObjectInfo& user : users)
        phones << user.phoneNumber;
    return phones;
}

class PeopleWallTest : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override {
        logInBoth(kOwnPhone, kPeerPhone, kPassword);
        ASSERT_EQ(service.admin({"--seed-people", std::to_string(kGenerated)}), 0) << service.log();
        // Only people with an avatar: the generated ones, not the two accounts.
        QueryConditions({{"Avatar", 1}})
            .save(foundation::UserDefaults::standardUserDefaults(), kOwnPhone);
    }

    PhotoWellViewController* openFromMoreTab() {
        app.hub().tabBarController()->setSelectedIndex(kMoreTab);
        auto* more = qobject_cast<uikit::NavigationController*>(
            app.hub().tabBarController()->selectedViewController());
        EXPECT_NE(more, nullptr);
        if (!more || !app.waitForWidget("embeddedApp2") || !app.tap("embeddedApp2"))
            return nullptr;
        PhotoWellViewController* wall = nullptr;
        EXPECT_TRUE(waitFor([&] {
            return (wall = qobject_cast<PhotoWellViewController*>(more->topViewController()));
        }));
        return wall;
    }

    bool settled(PhotoWellViewController* wall) {
        return !wall->reloading() && wall->pendingMerges() == 0 &&
               wall->userInfos().size() == wall->alreadyCheckTotal();
    }

    // Scrolls the wall to its bottom until every found person is in it.
    void scrollToTheEnd(PhotoWellViewController* wall) {
        uikit::TableView* table = wall->tableView();
        for (int step = 0; step < 20 && wall->alreadyCheckTotal() < wall->total(); ++step) {
            const int before = wall->alreadyCheckTotal();
            table->setContentOffset(
                QPointF(0, table->contentSize().height() - table->frame().height()));
            ASSERT_TRUE(waitFor([&] {
                return wall->alreadyCheckTotal() > before && settled(wall);
            })) << "page "
                << step << " never came";
        }
    }
};

TEST_F(PeopleWallTest, TheWallPagesToItsEndAsTilesAndAsAListAndOpensAProfile) {
    const QSet<QString> expected = onlineWithAvatar();
    ASSERT_GT(expected.size(), 2 * PhotoWellViewController::PageSize);  // three pages at least

    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall);
    }));
    EXPECT_EQ(wall->total(), expected.size());
    EXPECT_TRUE(wall->isQueryRecently());
    EXPECT_EQ(wall->segment()->selectedSegmentIndex(), 1);
    EXPECT_EQ(wall->style(), PhotoWellViewController::TileStyle);
    // Four to a row, a row as high as a quarter of the width.
    uikit::TableView* table = wall->tableView();
    EXPECT_EQ(wall->numberOfRowsInSection(*table, 0), 8);
    EXPECT_DOUBLE_EQ(wall->heightForRow(*table, {0, 0}), table->frame().width() / 4);
    auto* firstRow = qobject_cast<PhotoViewTileStyleCell*>(table->visibleCells().value(0));
    ASSERT_NE(firstRow, nullptr);
    ASSERT_TRUE(firstRow->tile(3)->userInfo().has_value());
    EXPECT_EQ(firstRow->tile(3)->userInfo()->phoneNumber, wall->userInfos()[3].phoneNumber);
    EXPECT_FALSE(firstRow->tile(3)->nickName()->isHidden());
    // The profiles of the people on screen are asked for, a few at a time, and all answered.
    EXPECT_TRUE(waitFor([&] {
        return wall->queryTotal() == 0 && wall->userInfos()[0].alreadyGetInfo &&
               !firstRow->tile(0)->isLoading();
    }));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-tiles",
                                {firstRow->tile(0), firstRow->tile(3), wall->segment(),
                                 wall->conditionLabel(), wall->cityChatPreview()}));

    scrollToTheEnd(wall);
    const QStringList shown = phonesOf(wall->userInfos());
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size()) << "someone twice";
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), expected);
    // The last row holds what is left over; its other tiles are empty.
    const int rows = wall->numberOfRowsInSection(*table, 0);
    EXPECT_EQ(rows, (expected.size() + 3) / 4);
    // Past the end nothing more is asked for.
    table->setContentOffset(QPointF(0, table->contentSize().height() - table->frame().height()));
    EXPECT_FALSE(wall->reloading());
    if (expected.size() % 4 != 0) {
        auto* lastRow = qobject_cast<PhotoViewTileStyleCell*>(table->cellForRow({0, rows - 1}));
        ASSERT_NE(lastRow, nullptr);
        EXPECT_TRUE(lastRow->tile(0)->userInfo().has_value());
        EXPECT_FALSE(lastRow->tile(3)->userInfo().has_value());
        EXPECT_TRUE(lastRow->tile(3)->nickName()->isHidden());
    }
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-tiles-end"));

    // As a list: a row each, the same people.
    ASSERT_TRUE(app.tapRightBarButton());
    EXPECT_EQ(wall->style(), PhotoWellViewController::ListStyle);
    EXPECT_EQ(wall->numberOfRowsInSection(*table, 0), expected.size());
    table->setContentOffset(QPointF(0, 0));
    auto* listRow = qobject_cast<PhotoViewListStyleCell*>(table->visibleCells().value(0));
    ASSERT_NE(listRow, nullptr);
    EXPECT_EQ(listRow->userInfo().phoneNumber, wall->userInfos()[0].phoneNumber);
    EXPECT_EQ(listRow->nameLabel()->text(), wall->userInfos()[0].nickname);
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-list",
                                {listRow->nameLabel(), listRow->detailLabel()}));
    ASSERT_TRUE(app.tapRightBarButton());
    EXPECT_EQ(wall->style(), PhotoWellViewController::TileStyle);

    // The newest people: the listing starts anew from the first page.
    wall->segment()->setSelectedSegmentIndex(0);
    wall->queryNewOrNear(0);
    EXPECT_FALSE(wall->isQueryRecently());
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall);
    }));
    scrollToTheEnd(wall);
    const QStringList newest = phonesOf(wall->userInfos());
    EXPECT_EQ(QSet<QString>(newest.begin(), newest.end()), expected);
    EXPECT_EQ(newest.size(), expected.size());

    // Touching a tile opens that person's profile.
    table->setContentOffset(QPointF(0, 0));
    auto* row = qobject_cast<PhotoViewTileStyleCell*>(table->visibleCells().value(0));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->tile(1)->userInfo().has_value());
    const QString touched = row->tile(1)->userInfo()->phoneNumber;
    QTest::mouseClick(row->tile(1), Qt::LeftButton);
    FriendsInfoViewController* profile = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (profile = qobject_cast<FriendsInfoViewController*>(
                    wall->navigationController()->topViewController()));
    }));
    EXPECT_EQ(profile->userJid(), touched + "@" + app.hub().serverName());
    EXPECT_EQ(profile->friendShip(), FriendsInfoViewController::Stranger);
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-profile"));
}

TEST_F(PeopleWallTest, ANewModeWhileAPageIsOnItsWayStartsAFreshListing) {
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall);
    }));
    uikit::TableView* table = wall->tableView();
    table->setContentOffset(QPointF(0, table->contentSize().height() - table->frame().height()));
    ASSERT_TRUE(wall->reloading());
    // The second page of the nearest people is still to come when the newest are asked for.
    table->setContentOffset(QPointF(0, 0));
    wall->queryNewOrNear(0);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall);
    })) << wall->userInfos().size()
        << " " << wall->alreadyCheckTotal() << " " << wall->reloading() << " "
        << wall->pendingMerges();
    scrollToTheEnd(wall);
    const QStringList shown = phonesOf(wall->userInfos());
    EXPECT_EQ(shown.size(), onlineWithAvatar().size()) << "someone twice";
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), onlineWithAvatar()) << "someone left out";
}

TEST_F(PeopleWallTest, TheBannerJoinsTheChosenCitysRoomAndShowsItsLatestMessage) {
    QueryConditions({{"City", "Ningbo"}, {"Province", "Zhejiang"}})
        .save(foundation::UserDefaults::standardUserDefaults(), kOwnPhone);
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] { return !wall->userInfos().isEmpty() && settled(wall); }));
    EXPECT_EQ(wall->conditionLabel()->text(), QueryConditions({{"City", "Ningbo"}}).summary());
    for (const UserObjectInfo& user : wall->userInfos())
        EXPECT_EQ((user.phoneNumber.toLongLong() - 13900000000LL) % 6, 1) << "not in Ningbo";
    EXPECT_EQ(wall->joinCity(), "Ningbo");
    const QString room = wall->joinChatRoomJid();
    ASSERT_FALSE(room.isEmpty());
    EXPECT_TRUE(app.hub().getJoinLocalRoomJids().contains(room));
    CityChatPreview* banner = wall->cityChatPreview();
    EXPECT_EQ(banner->msgStr(), foundation::localized("ClickJoinChatRoom"));
    // The same city again keeps the room.
    wall->joinOtherChatRoom("Zhejiang", "Ningbo");
    EXPECT_EQ(wall->joinChatRoomJid(), room);

    // From someone not in the address book: the number, masked.
    const struct {
        const char* what;
        QString room;
        int notifType;
        int messageType;
        QString expected;
    } messages[] = {
        {"a text", room, 0, 0, "137****0009说:你好"},
        {"another room's", room + "x", 0, 0, "137****0009说:你好"},
        {"not a message", room, 1, 0, "137****0009说:你好"},
        {"a photo", room, 0, 1, "137****0009发了一张照片"},
        {"a voice", room, 0, 2, "137****0009发了一条语音"},
        {"something else", room, 0, 7, "137****0009发了一条语音"},
    };
    for (const auto& message : messages) {
        SCOPED_TRACE(message.what);
        foundation::NotificationCenter::defaultCenter().post(
            HandlerChatRoomMessageNotification, nullptr,
            {{NoteKey::NotifType, message.notifType},
             {NoteKey::RoomJid, message.room},
             {NoteKey::PhoneNumber, "13700000009"},
             {NoteKey::MessageType, message.messageType},
             {NoteKey::MessageText, "你好"}});
        EXPECT_EQ(banner->msgStr(), message.expected);
    }
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-banner", {banner}));

    // Touching the banner opens the city's room.
    QTest::mouseClick(banner, Qt::LeftButton);
    CityChatRoomViewController* roomScreen = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (roomScreen = qobject_cast<CityChatRoomViewController*>(
                    wall->navigationController()->topViewController()));
    }));
    EXPECT_EQ(roomScreen->joinCityName, "Ningbo");
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-city-room"));
}

}  // namespace
