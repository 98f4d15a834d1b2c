// The people wall end to end: the whole window against the local service with generated
// people. The wall is opened from the More tab, paged to its end as tiles, shown as a list,
// switched to the newest people, and a found user's profile opened by touching their tile; its
// search panel narrows the wall, its loading panel reports a search that timed out, a pull asks
// for the next page, others' profiles wait for a complete own profile, and its back button
// leaves the banner's room. The mouse wheel scrolls it as a drag does (looking up who comes
// into view, asking for the next page at the bottom), a drag that starts on a tile scrolls it
// and opens nobody. Screenshots in screenshots/people-wall-*.png.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <fstream>
#include <vector>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/People/PhotoView.h"
#include "Classes/People/PhotoViewTileStyleCell.h"
#include "Classes/People/PhotoWellViewController.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/People/QuerySettingView.h"
#include "Classes/Widgets/ProvinceController.h"
#include "Classes/Profile/UserInfoViewController.h"
#include "Classes/Widgets/CustemSectionAndRowTableView.h"
#include "Classes/Widgets/ProgressHUD.h"
#include "Classes/Widgets/RefreshTableHeaderView.h"
#include "core/IXmppClient.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/PickerView.h"
#include "tests/support/ui/TestImages.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "Classes/People/PhotoViewListStyleCell.h"
#include "platform/uikit/Window.h"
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
        // Every answer about the own profile, from the login's question on.
        foundation::NotificationCenter::defaultCenter().addObserver(
            UpdateRosterInfoNotification, nullptr,
            [this](const foundation::Notification& notice) {
                if (notice.userInfo.value(NoteKey::userjid).toString().section('@', 0, 0) ==
                    kOwnPhone)
                    ++ownProfileAnswers;
            },
            &ownProfileAnswers);
        logInBoth(kOwnPhone, kPeerPhone, kPassword);
        ASSERT_EQ(service.admin({"--seed-people", std::to_string(kGenerated)}), 0) << service.log();
        // Only people with an avatar: the generated ones, not the two accounts.
        QueryConditions({{"Avatar", 1}})
            .save(foundation::UserDefaults::standardUserDefaults(), kOwnPhone);
        ASSERT_NO_FATAL_FAILURE(settleOwnProfile());
        const QString avatar = foundation::DocumentsFolder::pathFor("own-avatar.png");
        ASSERT_TRUE(mireval::test::filledImage({48, 48}, Qt::darkCyan).qImage().save(avatar));
        // Complete on this device only: the service knows no city of the account, so its
        // searches are not narrowed to one.
        completeProfile = {{"PhoneNumber", kOwnPhone}, {"NickName", "Wall"}, {"IconPath", avatar},
                           {"Brithday", "1990-01-01"}, {"Province", "浙江"}, {"City", "杭州"}};
        keepOwnProfile(completeProfile);
    }

    void TearDown() override {
        foundation::NotificationCenter::defaultCenter().removeObserversOf(&ownProfileAnswers);
        WindowAndPeerTest::TearDown();
    }

    // Lets every own profile asked for so far come in, the login's and one asked now (answers
    // come in the order asked), so that what keepOwnProfile writes stays: an answer still on its
    // way would write the service's profile over it. The service keeps `vcard` as the account's
    // profile.
    void settleOwnProfile(
        const std::string& vcard = "<vCard xmlns='vcard-temp'><NICKNAME>Wall</NICKNAME></vCard>") {
        const std::string vcards = service.stateFolder() + "/vcards";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(vcards)));
        std::ofstream(vcards + "/" + kOwnPhone.toStdString() + ".xml") << vcard;
        ASSERT_EQ(ixmppClient->QueryUserInfo(nullptr), 0);
        ++ownProfileQuestions;
        ASSERT_TRUE(waitFor([&] { return ownProfileAnswers >= ownProfileQuestions; }))
            << "the own profile never came";
    }

    static void keepOwnProfile(const QVariantMap& profile) {
        ASSERT_TRUE(foundation::PropertyList::writeFile(
            foundation::DocumentsFolder::pathFor("UserInfo.plist"), profile));
    }

    static uikit::NavigationController* navigationOf(PhotoWellViewController* wall) {
        return wall->navigationController();
    }

    // Drags the wall's list down by `points` past its top and lets go.
    static void pull(PhotoWellViewController* wall, double points) {
        uikit::TableView* list = wall->tableView();
        const QPoint from(160, 100);
        QTest::mousePress(list, Qt::LeftButton, {}, from);
        QTest::mouseMove(list, from + QPoint(0, 20));
        QTest::mouseMove(list, from + QPoint(0, int(2 * points)));
        QTest::mouseRelease(list, Qt::LeftButton, {}, from + QPoint(0, int(2 * points)));
    }

    // Turns a picker column down to `row` as a finger does, tapping the row under the band.
    void turnPicker(uikit::PickerView* picker, int component, int row) {
        while (picker->selectedRowInComponent(component) < row) {
            const int next = picker->selectedRowInComponent(component) + 1;
            QTest::mouseClick(picker, Qt::LeftButton, {},
                              picker->rowRect(next, component).center().toPoint());
            ASSERT_TRUE(waitFor([&] { return picker->selectedRowInComponent(component) == next; }))
                << "column " << component << " did not turn to row " << next;
        }
    }

    template <typename Screen>
    Screen* waitForTop(uikit::NavigationController* navigation) {
        Screen* screen = nullptr;
        waitFor([&] { return (screen = qobject_cast<Screen*>(navigation->topViewController())); });
        return screen;
    }

    QVariantMap completeProfile;
    // The login asks for the own profile once.
    int ownProfileQuestions = 1;
    int ownProfileAnswers = 0;

    // Turns the mouse wheel `notches` towards the user (down the wall) with the pointer over
    // `widget`'s middle. Qt hands a wheel from the window system to the widget under the
    // pointer and on to its parents until one takes it; it does not pass on a wheel event made
    // by a program, so this walks up the same way.
    void wheelOver(QWidget* widget, int notches) {
        uikit::Window* window = app.window();
        const QPoint at = widget->mapTo(window, widget->rect().center());
        for (QWidget* under = window->childAt(at); under; under = under->parentWidget()) {
            const QPointF local = under->mapFrom(window, QPointF(at));
            QWheelEvent wheel(local, window->mapToGlobal(QPointF(at)), QPoint(),
                              QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            if ((QCoreApplication::sendEvent(under, &wheel) && wheel.isAccepted()) ||
                under == window)
                return;
        }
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
                << step << " never came: " << wall->alreadyCheckTotal() << " of " << wall->total()
                << (wall->reloading() ? ", reloading" : "") << ", offset "
                << table->contentOffset().y() << " of " << table->contentSize().height();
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
    // The profiles of the people on screen are asked for, a few at a time, and all answered;
    // their avatars are decoded as the tiles are drawn, a few a turn.
    EXPECT_TRUE(waitFor([&] {
        return wall->queryTotal() == 0 && wall->userInfos()[0].alreadyGetInfo &&
               !firstRow->tile(0)->isLoading() && !firstRow->tile(0)->avatarPending() &&
               !firstRow->tile(3)->avatarPending();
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

    // As a list: a row each, the same people. The wall turns over to show it.
    uikit::Animation::setInstant(false);
    ASSERT_TRUE(app.tapRightBarButton());
    uikit::Animation::setInstant(true);
    EXPECT_EQ(wall->style(), PhotoWellViewController::ListStyle);
    QPointer<uikit::ImageView> turning = qobject_cast<uikit::ImageView*>(wall->flipView());
    ASSERT_NE(turning, nullptr);
    EXPECT_EQ(turning->frame(), table->frame());
    // It starts from the tiles and moves on.
    const QImage start = turning->image().qImage();
    ASSERT_TRUE(waitFor([&] { return !turning || turning->image().qImage() != start; }));
    if (turning)
        EXPECT_TRUE(screenshotShows(app.window(), "people-wall-turning", {turning}));
    ASSERT_TRUE(waitFor([&] { return wall->flipView() == nullptr; }));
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
    EXPECT_EQ(profile->userJid(), touched + "@" + app.hub().session().serverName());
    EXPECT_EQ(profile->friendShip(), FriendsInfoViewController::Stranger);
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-profile"));
}

TEST_F(PeopleWallTest, TheWheelLooksUpWhoComesIntoViewAndADragOnATileScrollsAndOpensNobody) {
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall) &&
               wall->queryTotal() == 0;
    }));
    uikit::TableView* table = wall->tableView();
    uikit::NavigationController* navigation = wall->navigationController();
    const double row = wall->heightForRow(*table, {0, 0});
    // Rows 0 to 4 are on screen and were looked up; row 5 was not.
    const int below = int(table->frame().height() / row) + 1;
    ASSERT_LT(below * 4 + 3, wall->userInfos().size());
    ASSERT_FALSE(wall->userInfos()[below * 4].alreadyGetInfo);

    // Three notches of the wheel over a tile bring row 5 into view, short of the bottom: once
    // the wall keeps still its people are looked up, their wheels stop and their avatars are
    // drawn.
    auto* top = qobject_cast<PhotoViewTileStyleCell*>(table->cellForRow({0, 0}));
    ASSERT_NE(top, nullptr);
    wheelOver(top->tile(1), 3);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 120);
    auto* comes = qobject_cast<PhotoViewTileStyleCell*>(table->cellForRow({0, below}));
    ASSERT_NE(comes, nullptr);
    EXPECT_TRUE(comes->tile(0)->isLoading());
    EXPECT_TRUE(waitFor([&] {
        for (int i = 0; i < 4; ++i)
            if (!wall->userInfos()[below * 4 + i].alreadyGetInfo || comes->tile(i)->isLoading() ||
                comes->tile(i)->avatarPending())
                return false;
        return wall->queryTotal() == 0;
    })) << "the tiles the wheel brought into view were never looked up";
    EXPECT_FALSE(wall->reloading());
    EXPECT_TRUE(
        screenshotShows(app.window(), "people-wall-wheeled", {comes->tile(0), comes->tile(3)}));

    // On to the bottom with the wheel: the next page is asked for, as at the end of a drag.
    wheelOver(table, 10);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), table->maximumContentOffset().y());
    ASSERT_TRUE(waitFor([&] {
        return wall->alreadyCheckTotal() == 2 * PhotoWellViewController::PageSize && settled(wall);
    })) << "the wheel at the bottom asked for no next page";

    // Drags that start on a tile scroll the wall and open nobody: one down and back to where
    // it began, one down a long way (the wall back up). The touch is delivered to the tile it
    // began on, wherever the tile has moved since.
    auto dragFromATile = [&](const std::vector<int>& downs) {
        table->setContentOffset(QPointF(0, 4 * row));
        auto* cell = qobject_cast<PhotoViewTileStyleCell*>(table->cellForRow({0, 4}));
        ASSERT_NE(cell, nullptr);
        PhotoView* tile = cell->tile(2);
        const QPointF from = tile->mapToGlobal(QPointF(tile->rect().center()));
        auto on = [&](int down) { return tile->mapFromGlobal(from + QPointF(0, down)).toPoint(); };
        QTest::mousePress(tile, Qt::LeftButton, {}, on(0));
        for (int down : downs)
            QTest::mouseMove(tile, on(down));
        QTest::mouseRelease(tile, Qt::LeftButton, {}, on(downs.back()));
        EXPECT_TRUE(waitFor([&] { return !table->isDecelerating(); }));
        EXPECT_EQ(navigation->topViewController(), wall) << "a drag opened a profile";
    };
    ASSERT_NO_FATAL_FAILURE(dragFromATile({15, 30, 45, 60, 45, 30, 15, 0}));
    ASSERT_NO_FATAL_FAILURE(dragFromATile({15, 30, 45, 60, 75, 90, 105, 120, 135, 150}));
    EXPECT_LE(table->contentOffset().y(), 4 * row - 140);
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-dragged-from-a-tile"));

    // A press that hardly moves is still a touch on that tile.
    auto* still = qobject_cast<PhotoViewTileStyleCell*>(table->visibleCells().value(0));
    ASSERT_NE(still, nullptr);
    ASSERT_TRUE(still->tile(0)->userInfo().has_value());
    const QString touched = still->tile(0)->userInfo()->phoneNumber;
    const QPoint at = still->tile(0)->rect().center();
    const double before = table->contentOffset().y();
    QTest::mousePress(still->tile(0), Qt::LeftButton, {}, at);
    QTest::mouseMove(still->tile(0), at + QPoint(2, 2));
    QTest::mouseRelease(still->tile(0), Qt::LeftButton, {}, at + QPoint(2, 2));
    EXPECT_EQ(table->contentOffset().y(), before);
    auto* profile = waitForTop<FriendsInfoViewController>(navigation);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->userJid(), touched + "@" + app.hub().session().serverName());
}

TEST_F(PeopleWallTest, TheListShowsAvatarsDecodedOnceAtItsOwnSize) {
    // The people's avatars as a phone's camera gives them: far larger than a row shows them.
    QImage photo(480, 360, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor(x / 2, y * 2 / 3, 160));
    for (const QString& phone : onlineWithAvatar()) {
        const QString path = QString::fromStdString(service.stateFolder()) +
                             QStringLiteral("/photos/%1/seed%1.jpg").arg(phone);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        ASSERT_TRUE(photo.save(path, "JPEG", 80));
    }
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall) &&
               wall->queryTotal() == 0 && wall->userInfos()[0].alreadyGetInfo;
    }));
    ASSERT_EQ(QImage(wall->userInfos()[0].userIconPath).size(), photo.size());
    ASSERT_TRUE(app.tapRightBarButton());
    ASSERT_TRUE(waitFor([&] { return wall->flipView() == nullptr; }));
    uikit::TableView* table = wall->tableView();
    auto* first = qobject_cast<PhotoViewListStyleCell*>(table->cellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    const QImage shown = first->avatarView()->image().qImage();
    const double scale = first->devicePixelRatioF();
    const double side = PhotoViewListStyleCell::AvatarSide;
    EXPECT_EQ(shown.size(), (QSizeF(side, side) * scale).toSize());
    // The row drawn again (the list reloaded) shows the same decoded picture.
    table->reloadData();
    first = qobject_cast<PhotoViewListStyleCell*>(table->cellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->avatarView()->image().qImage().cacheKey(), shown.cacheKey());
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-list-avatars", {first->avatarView()}));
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
    QueryConditions({{"City", "宁波"}, {"Province", "浙江"}})
        .save(foundation::UserDefaults::standardUserDefaults(), kOwnPhone);
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] { return !wall->userInfos().isEmpty() && settled(wall); }));
    EXPECT_EQ(wall->conditionLabel()->text(), QueryConditions({{"City", "宁波"}}).summary());
    for (const UserObjectInfo& user : wall->userInfos())
        EXPECT_EQ((user.phoneNumber.toLongLong() - 13900000000LL) % 6, 1) << "not in 宁波";
    EXPECT_EQ(wall->joinCity(), "宁波");
    const QString room = wall->joinChatRoomJid();
    ASSERT_FALSE(room.isEmpty());
    EXPECT_TRUE(app.hub().session().getJoinLocalRoomJids().contains(room));
    CityChatPreview* banner = wall->cityChatPreview();
    EXPECT_EQ(banner->msgStr(), foundation::localized("ClickJoinChatRoom"));
    // The same city again keeps the room.
    wall->joinOtherChatRoom("浙江", "宁波");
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
    EXPECT_EQ(roomScreen->joinCityName, "宁波");
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-city-room"));

    // Back on the wall the room is still joined; the wall's own back button leaves it.
    uikit::NavigationController* navigation = wall->navigationController();
    ASSERT_TRUE(app.tapBackButton());
    ASSERT_EQ(waitForTop<PhotoWellViewController>(navigation), wall);
    const std::string left =
        kOwnPhone.toStdString() + " left room " + room.section('@', 0, 0).toStdString();
    EXPECT_EQ(service.log().find(left), std::string::npos);
    EXPECT_EQ(wall->backButton()->currentTitle(), foundation::localized("BackBarButtonTitle"));
    ASSERT_TRUE(app.tap("photoWellBack"));
    EXPECT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return service.log().find(left) != std::string::npos; }))
        << service.log();
}

TEST_F(PeopleWallTest, TheSearchPanelNarrowsTheWallAndTheAccountKeepsItsChoice) {
    using foundation::localized;
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall);
    }));
    uikit::Button* search = wall->searchButton();
    EXPECT_EQ(search->currentTitle(), localized("Search"));
    EXPECT_EQ(search->frame().topLeft(), QPointF(254, 6));
    ASSERT_TRUE(app.tap("photoWellSearch"));
    QuerySettingView* panel = wall->querySettingView();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(search->currentTitle(), localized("Done"));
    EXPECT_EQ(panel->center(), QPointF(160, 230));
    EXPECT_EQ(panel->areaSetting(), localized("Countrywide"));
    EXPECT_EQ(panel->avatarSetting(), localized("HaveAvatar"));
    // Sex and age band from the picker's columns, which start at their first rows.
    ASSERT_NO_FATAL_FAILURE(turnPicker(panel->picker(), 0, 2));
    ASSERT_NO_FATAL_FAILURE(turnPicker(panel->picker(), 1, 5));
    EXPECT_EQ(wall->conditionLabel()->text(), QStringLiteral("女,有头像\n40~50"));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-search-panel",
                                {panel->tableView(), panel->picker(), search}));

    // The area row opens the area chooser, whose extra rows come first: the whole country...
    uikit::NavigationController* navigation = wall->navigationController();
    ASSERT_TRUE(app.tapText(localized("Area")));
    ASSERT_NE(waitForTop<ProvinceController>(navigation), nullptr);
    ASSERT_TRUE(app.tapText(localized("Countrywide")));
    ASSERT_EQ(waitForTop<PhotoWellViewController>(navigation), wall);
    EXPECT_EQ(panel->areaSetting(), localized("Countrywide"));
    // ...or a city, as the chooser hands it back.
    wall->didSelectProvince("广东", "广州");
    EXPECT_EQ(panel->areaSetting(), "广州");
    // Whether people have an avatar: any.
    ASSERT_TRUE(app.tapText(localized("Avatar")));
    auto* avatars = waitForTop<CustemSectionAndRowTableView>(navigation);
    ASSERT_NE(avatars, nullptr);
    EXPECT_EQ(avatars->title(), localized("QuerySettingOfAvatar"));
    EXPECT_EQ(avatars->currentSelect(), 1);
    ASSERT_TRUE(app.tapText(localized("NotLimited")));
    ASSERT_EQ(waitForTop<PhotoWellViewController>(navigation), wall);
    EXPECT_EQ(panel->avatarSetting(), localized("NotLimited"));
    EXPECT_EQ(wall->conditionLabel()->text(), QStringLiteral("广州,女\n40~50"));

    // Done: the panel goes up and the wall lists anew under the conditions, which are the
    // account's from now on. Generated person n lives in 广州 when n mod 6 is 3 (and is a
    // woman then), born on 1 January of 1960 + (7n mod 45).
    ASSERT_TRUE(app.tap("photoWellSearch"));
    EXPECT_EQ(search->currentTitle(), localized("Search"));
    EXPECT_EQ(panel->center(), QPointF(160, -186));
    QSet<QString> expected;
    const int year = QDate::currentDate().year();
    for (int n = 0; n < kGenerated; ++n) {
        const int age = year - (1960 + n * 7 % 45);
        if (n % 6 == 3 && n % 4 != 3 && age >= 41 && age <= 50)
            expected.insert(QString::number(13900000000LL + n));
    }
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(waitFor([&] {
        const QStringList shown = phonesOf(wall->userInfos());
        return settled(wall) && QSet<QString>(shown.begin(), shown.end()) == expected;
    })) << phonesOf(wall->userInfos()).join(' ').toStdString();
    EXPECT_EQ(wall->userInfos().size(), expected.size());
    EXPECT_EQ(
        QueryConditions::load(foundation::UserDefaults::standardUserDefaults(), kOwnPhone, "", "")
            .dictionary(),
        (QVariantMap{{"City", "广州"}, {"Province", "广东"}, {"Sex", 2}, {"Age", 5}}));
    // The banner follows the area.
    EXPECT_EQ(wall->joinCity(), "广州");
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-searched", {wall->conditionLabel()}));
}

TEST_F(PeopleWallTest, TheLoadingPanelReportsASearchThatTimedOutAndAPullAsksAgain) {
    // Searches go unanswered, and the core gives up on them after a second.
    ASSERT_TRUE(service.setFlag(kOwnPhone.toStdString(), "silent_search", true));
    ASSERT_EQ(ixmppClient->SetTimeout(1, "1"), 0);
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    QPointer<ProgressHUD> hud = wall->loadingHUD();
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->labelText(), foundation::localized("Loading"));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-loading", {hud}));
    ASSERT_TRUE(waitFor([&] { return hud && hud->labelText() == "由于网络原因，查询超时"; }));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-timed-out", {hud}));
    // The caption shows a moment, then the panel goes; the wall stays empty.
    ASSERT_TRUE(waitFor([&] { return hud.isNull() && wall->loadingHUD() == nullptr; }));
    EXPECT_TRUE(wall->userInfos().isEmpty());
    EXPECT_FALSE(wall->reloading());

    // Pulling the wall down asks again, and the answer starts the listing.
    ASSERT_EQ(ixmppClient->SetTimeout(1, "20"), 0);
    ASSERT_TRUE(service.setFlag(kOwnPhone.toStdString(), "silent_search", false));
    pull(wall, 80);
    EXPECT_TRUE(wall->reloading());
    EXPECT_EQ(wall->refreshHeader()->state(), RefreshTableHeaderView::Loading);
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-pulled",
                                {wall->refreshHeader()->statusLabel()}));
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall);
    }));
    EXPECT_EQ(wall->refreshHeader()->state(), RefreshTableHeaderView::Normal);
    EXPECT_EQ(wall->tableView()->contentOffset().y(), 0);
    EXPECT_EQ(wall->joinCity(), "杭州");
    // A pull on a listing appends its next page.
    const QStringList first = phonesOf(wall->userInfos());
    pull(wall, 80);
    EXPECT_TRUE(wall->reloading());
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == 2 * PhotoWellViewController::PageSize && settled(wall);
    }));
    EXPECT_EQ(phonesOf(wall->userInfos()).mid(0, PhotoWellViewController::PageSize), first);
    // Once every person is in, a pull asks for nothing and lets the list go.
    pull(wall, 80);
    ASSERT_TRUE(
        waitFor([&] { return wall->userInfos().size() == wall->total() && settled(wall); }));
    ASSERT_EQ(wall->total(), onlineWithAvatar().size());
    pull(wall, 80);
    EXPECT_FALSE(wall->reloading());
    EXPECT_TRUE(waitFor([&] {
        return wall->refreshHeader()->state() == RefreshTableHeaderView::Normal &&
               wall->tableView()->contentOffset().y() == 0;
    })) << wall->tableView()->contentOffset().y();
}

TEST_F(PeopleWallTest, LookupsLeftUnansweredGiveTheirSlotsBackAndAreAskedAgain) {
    // Profiles asked for by this account go unanswered, as after a dropped connection.
    ASSERT_TRUE(service.setFlag(kOwnPhone.toStdString(), "silent_profiles", true));
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    wall->setLookupTimeout(300);
    ASSERT_TRUE(waitFor([&] {
        return wall->userInfos().size() == PhotoWellViewController::PageSize && settled(wall) &&
               wall->queryTotal() == PhotoWellViewController::MaxLookups;
    }));
    EXPECT_FALSE(wall->userInfos()[0].alreadyGetInfo);

    // Once answers come again, the slots given back are used and the tiles fill in.
    ASSERT_TRUE(service.setFlag(kOwnPhone.toStdString(), "silent_profiles", false));
    auto* firstRow =
        qobject_cast<PhotoViewTileStyleCell*>(wall->tableView()->visibleCells().value(0));
    ASSERT_NE(firstRow, nullptr);
    EXPECT_TRUE(waitFor([&] {
        return wall->queryTotal() == 0 && wall->userInfos()[0].alreadyGetInfo &&
               wall->userInfos()[3].alreadyGetInfo && !firstRow->tile(0)->isLoading() &&
               !firstRow->tile(3)->isLoading() && !firstRow->tile(0)->avatarPending() &&
               !firstRow->tile(3)->avatarPending();
    }));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-lookups-asked-again",
                                {firstRow->tile(0), firstRow->tile(3)}));
}

TEST_F(PeopleWallTest, AUserOfACityOfTheChooserSeesItsPeopleAtFirst) {
    // The account lives in 北京 on the service and on this device, and has chosen nothing yet:
    // the wall looks for people of its own city with an avatar.
    ASSERT_NO_FATAL_FAILURE(
        settleOwnProfile("<vCard xmlns='vcard-temp'><NICKNAME>Wall</NICKNAME>"
                         "<ADR><LOCALITY>北京</LOCALITY><REGION>北京</REGION></ADR></vCard>"));
    QVariantMap ofBeijing = completeProfile;
    ofBeijing.insert("Province", "北京");
    ofBeijing.insert("City", "北京");
    keepOwnProfile(ofBeijing);
    foundation::UserDefaults::standardUserDefaults().removeObjectForKey(
        QueryConditions::conditionSettingKey(kOwnPhone));
    QSet<QString> expected;
    for (const QString& phone : onlineWithAvatar())
        if ((phone.toLongLong() - 13900000000LL) % 6 == 2)  // the generated people of 北京
            expected.insert(phone);
    ASSERT_FALSE(expected.isEmpty());

    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(waitFor([&] { return wall->total() > 0 && settled(wall); }))
        << "the wall stayed empty: " << wall->total();
    EXPECT_EQ(wall->conditionLabel()->text(), "北京,有头像");
    scrollToTheEnd(wall);
    const QStringList shown = phonesOf(wall->userInfos());
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), expected);
    wall->tableView()->setContentOffset(QPointF(0, 0));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-own-city", {wall->conditionLabel()}));

    // The chosen one of "最新" and "附近" stands out from the other, either way round.
    for (const int chosen : {1, 0}) {
        SCOPED_TRACE(chosen);
        QTest::mouseClick(wall->segment(), Qt::LeftButton, {},
                          QPoint(wall->segment()->width() * (1 + 2 * chosen) / 4, 16));
        ASSERT_EQ(wall->segment()->selectedSegmentIndex(), chosen);
        const QImage face = wall->segment()->grab().toImage();
        const QRect left(0, 0, face.width() / 2, face.height());
        const QRect right(face.width() / 2, 0, face.width() / 2, face.height());
        const QColor on = mireval::test::meanColour(face, chosen == 0 ? left : right);
        const QColor off = mireval::test::meanColour(face, chosen == 0 ? right : left);
        EXPECT_GE(mireval::test::contrastRatio(on, off), 2.0);
        EXPECT_GE(mireval::test::contrastRatio(on, wall->segment()->selectedItemColor()), 4.5);
        EXPECT_GE(mireval::test::contrastRatio(off, wall->segment()->unselectedItemColor()), 4.5);
    }
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-newest-chosen", {wall->segment()}));
}

TEST_F(PeopleWallTest, OthersProfilesWaitForACompleteOwnProfile) {
    // No area chosen and no city of its own: the wall has no room to show, and the own
    // profile's editor comes up.
    QVariantMap incomplete = completeProfile;
    incomplete.remove("Province");
    incomplete.remove("City");
    incomplete.remove("IconPath");
    keepOwnProfile(incomplete);
    PhotoWellViewController* wall = openFromMoreTab();
    ASSERT_NE(wall, nullptr);
    uikit::NavigationController* navigation = wall->navigationController();
    ASSERT_NE(waitForTop<UserInfoViewController>(navigation), nullptr);
    EXPECT_TRUE(wall->joinChatRoomJid().isEmpty());
    // Back on the wall with a city but still no avatar.
    navigation->popToViewController(wall, false);
    incomplete.insert("City", "杭州");
    keepOwnProfile(incomplete);
    ASSERT_TRUE(waitFor([&] { return !wall->userInfos().isEmpty() && settled(wall); }));

    auto* row = qobject_cast<PhotoViewTileStyleCell*>(wall->tableView()->visibleCells().value(0));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->tile(0), Qt::LeftButton);
    EXPECT_EQ(app.waitForAlert(), " / " + foundation::localized("NotInfoAlert"));
    EXPECT_TRUE(screenshotShows(app.window(), "people-wall-own-profile-first", {app.alert()}));
    // Cancel: nothing opens.
    ASSERT_TRUE(app.dismissAlert(0));
    EXPECT_TRUE(waitFor([&] { return app.alert() == nullptr; }));
    EXPECT_EQ(navigation->topViewController(), wall);
    // Done: the own profile's editor, once on the stack however often it is asked for.
    QTest::mouseClick(row->tile(0), Qt::LeftButton);
    ASSERT_FALSE(app.waitForAlert().isEmpty());
    ASSERT_TRUE(app.dismissAlert(1));
    auto* editor = waitForTop<UserInfoViewController>(navigation);
    ASSERT_NE(editor, nullptr);
    wall->jumpToEidtUserInfo();
    EXPECT_EQ(navigation->topViewController(), editor);
    int editors = 0;
    for (uikit::ViewController* screen : navigation->viewControllers())
        editors += qobject_cast<UserInfoViewController*>(screen) != nullptr;
    EXPECT_EQ(editors, 1);

    // With the profile complete the person's profile opens.
    navigation->popToViewController(wall, false);
    keepOwnProfile(completeProfile);
    QTest::mouseClick(row->tile(0), Qt::LeftButton);
    auto* profile = waitForTop<FriendsInfoViewController>(navigation);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->userJid(),
              wall->userInfos()[0].phoneNumber + "@" + app.hub().session().serverName());
}

}  // namespace
