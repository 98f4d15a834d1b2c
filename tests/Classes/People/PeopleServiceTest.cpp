// Found users end to end: the whole window against the local service with generated people.
// The online users list is opened from the friends tab's add-friend menu, paged to its end,
// searched by name and by number digits, and a found user's profile opened; the condition
// search pages every filter through the program's client and the merge.
// Screenshots in screenshots/online-users-*.png.
#include <gtest/gtest.h>

#include <fstream>

#include <QSet>
#include <QLineEdit>
#include <QTest>

#include "Classes/Account/AccountHost.h"
#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Friends/AddFriendDropDownMenu.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/People/OnlineUserCell.h"
#include "Classes/People/CompareDataOperation.h"
#include "Classes/People/OnlineUserViewController.h"
#include "Classes/People/QueryConditions.h"
#include "Classes/Profile/FriendsInfoViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

using mireval::test::screenshotShows;

const QString kOwnPhone = QStringLiteral("13800138071");
const QString kPeerPhone = QStringLiteral("13800138072");
const QString kPassword = QStringLiteral("secret-people");
constexpr int kGenerated = 120;

// The service's generated person n (service/mireval/seedpeople.py): number 13900000000 + n,
// female when n is odd, in the n mod 6-th place, with an avatar unless n is a multiple of 3,
// online unless n mod 4 is 3, born on 1 January of 1960 + (7n mod 45).
struct Generated {
    int n;
    QString phone() const { return QString::number(13900000000LL + n); }
    int sex() const { return n % 2 ? 2 : 1; }
    QString city() const {
        static const char* const cities[] = {"杭州", "宁波", "北京", "广州", "深圳", "上海"};
        return QString::fromUtf8(cities[n % 6]);
    }
    bool avatar() const { return n % 3 != 0; }
    bool online() const { return n % 4 != 3; }
    int age() const { return QDate::currentDate().year() - (1960 + (7 * n) % 45); }
};

int onlineGenerated() {
    int online = 0;
    for (int n = 0; n < kGenerated; ++n)
        online += Generated{n}.online();
    return online;
}

QStringList phonesOf(const QList<UserObjectInfo>& users) {
    QStringList phones;
    for (const UserObjectInfo& user : users)
        phones << user.phoneNumber;
    return phones;
}

class PeopleServiceTest : public mireval::test::WindowAndPeerTest {
  protected:
    void SetUp() override {
        logInBoth(kOwnPhone, kPeerPhone, kPassword);
        ASSERT_EQ(service.admin({"--seed-people", std::to_string(kGenerated)}), 0) << service.log();
    }

    MyFriendsViewController* friendsTab() const {
        auto* navigation = qobject_cast<uikit::NavigationController*>(
            app.hub().tabBarController()->viewControllers().value(2));
        return navigation
                   ? qobject_cast<MyFriendsViewController*>(navigation->viewControllers().value(0))
                   : nullptr;
    }

    OnlineUserViewController* openFromMenu() {
        app.hub().tabBarController()->setSelectedIndex(2);
        MyFriendsViewController* tab = nullptr;
        EXPECT_TRUE(waitFor([&] { return (tab = friendsTab()) && tab->dropDownMenu(); }));
        if (!tab)
            return nullptr;
        tab->dropDownMenu()->menuItemsSelected(AddFriendDropDownMenu::OnlineUsers);
        return qobject_cast<OnlineUserViewController*>(
            tab->navigationController()->topViewController());
    }

    bool settled(OnlineUserViewController* screen) {
        return !screen->isQuerying() && screen->pendingMerges() == 0 &&
               screen->userArray().size() == screen->alreadyCheckTotal();
    }

    // Scrolls the list to its bottom until every found user is in it.
    void scrollToTheEnd(OnlineUserViewController* screen) {
        uikit::TableView* table = screen->tableView();
        for (int step = 0; step < 100 && screen->alreadyCheckTotal() < screen->count(); ++step) {
            const int before = screen->alreadyCheckTotal();
            const double bottom = table->contentSize().height() - table->frame().height();
            table->setContentOffset(QPointF(0, bottom));
            ASSERT_TRUE(waitFor([&] {
                return screen->alreadyCheckTotal() > before && settled(screen);
            })) << "page "
                << step << " never came";
        }
    }

    // Every user of the condition search, page by page as the wall asks for them, merged as
    // the lists merge them. Fails when a page repeats or leaves out anyone.
    QStringList conditionSearch(const QueryConditions& conditions) {
        QList<UserObjectInfo> found;
        int total = -1;
        int asked = 0;
        auto& center = foundation::NotificationCenter::defaultCenter();
        QList<UserObjectInfo> page;
        bool answered = false;
        const auto token = center.addObserver(
            OnlineUserNotification, nullptr, [&](const foundation::Notification& notice) {
                page.clear();
                for (const QVariant& user : notice.userInfo.value(NoteKey::UserInfo).toList())
                    page << user.value<UserObjectInfo>();
                total = notice.userInfo.value(NoteKey::UserTotle).toInt();
                answered = true;
            });
        AccountHost& host = app.hub().session();
        do {
            answered = false;
            EXPECT_EQ(conditions.search(asked, QueryConditions::NewMode).send(host.client()), 0);
            if (!waitFor([&] { return answered; }))
                break;
            asked += int(page.size());
            const int before = int(found.size());
            CompareDataOperation merge(found, page, nullptr);
            merge.main();
            found = merge.alreadyQueryUsers();
            EXPECT_EQ(found.size(), before + page.size()) << "a page repeated someone";
        } while (!page.isEmpty() && asked < total);
        center.removeObserver(token);
        EXPECT_EQ(found.size(), std::max(total, 0)) << "pages left someone out";
        return phonesOf(found);
    }
};

TEST_F(PeopleServiceTest, TheOnlineUsersListPagesToItsEndSearchesAndOpensAProfile) {
    OnlineUserViewController* screen = openFromMenu();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->userArray().size() == 16 && settled(screen); }));
    // Everyone logged in but the searcher: the generated people online and the peer.
    EXPECT_EQ(screen->count(), onlineGenerated() + 1);
    EXPECT_EQ(screen->networkStatusText(), foundation::localized("Online_Status"));
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-first-page",
                                {screen->tableView()->visibleCells().value(0)}));
    // The connection state under the title and each row's number read on what they lie on (the
    // state as well as white can on the friends tab's blue bar).
    auto* status =
        app.window()->findChild<uikit::Label*>(QStringLiteral("onlineUserNetworkStatus"));
    auto* row = qobject_cast<OnlineUserCell*>(screen->tableView()->visibleCells().value(0));
    ASSERT_TRUE(status != nullptr && row != nullptr);
    EXPECT_GE(mireval::test::textContrast(app.window(), status, status->textColor()), 4.0);
    EXPECT_GE(mireval::test::textContrast(app.window(), row->detailTextLabel(),
                                          row->detailTextLabel()->textColor()),
              4.5);

    scrollToTheEnd(screen);
    const QStringList shown = phonesOf(screen->userArray());
    EXPECT_EQ(shown.size(), onlineGenerated() + 1);
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
    QSet<QString> expected{kPeerPhone};
    for (int n = 0; n < kGenerated; ++n)
        if (Generated{n}.online())
            expected.insert(Generated{n}.phone());
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), expected);
    // Past the end nothing more is asked.
    screen->tableView()->setContentOffset(QPointF(
        0, screen->tableView()->contentSize().height() - screen->tableView()->frame().height()));
    EXPECT_FALSE(screen->isQuerying());
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-end"));

    // The digits of a number: the first three and the last four.
    screen->querySetting();
    QueryOnlineSettingView* panel = screen->querySettingView();
    ASSERT_NE(panel, nullptr);
    panel->phoneNOFrist()->becomeFirstResponder();
    QTest::keyClicks(panel->phoneNOFrist()->lineEdit(), "1390");  // the fourth is refused
    panel->phoneNOLast()->becomeFirstResponder();
    QTest::keyClicks(panel->phoneNOLast()->lineEdit(), "0042");
    EXPECT_EQ(panel->queryLevel(), QueryOnlineSettingView::PhoneSection);
    EXPECT_EQ(panel->phoneNOFrist()->text(), "139");
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-search-panel", {panel}));
    screen->querySetting();
    EXPECT_EQ(screen->queryNumber(), "139*0042");
    ASSERT_TRUE(waitFor([&] { return screen->userArray().size() == 1 && settled(screen); }));
    EXPECT_EQ(screen->userArray().front().phoneNumber, Generated{42}.phone());

    // A part of a number, or of a nickname: generated nicknames end with the person's n. Those
    // not logged in (11, 111, 115, 119) are not found.
    const struct {
        const char* text;
        QStringList expected;
    } searches[] = {
        {"0000011",
         {"13900000110", "13900000112", "13900000113", "13900000114", "13900000116", "13900000117",
          "13900000118"}},
        {" 98", {"13900000098"}},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.text);
        screen->querySetting();
        panel->nickNameOrPhoneNO()->setText(QString());
        panel->nickNameOrPhoneNO()->becomeFirstResponder();
        QTest::keyClicks(panel->nickNameOrPhoneNO()->lineEdit(), search.text);
        EXPECT_EQ(panel->queryLevel(), QueryOnlineSettingView::NickNameOrPhone);
        screen->querySetting();
        ASSERT_TRUE(waitFor([&] {
            return screen->alreadyCheckTotal() == search.expected.size() && settled(screen);
        }));
        QStringList found = phonesOf(screen->userArray());
        found.sort();
        EXPECT_EQ(found, search.expected);
    }
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-by-name"));

    // Touching a found user who is no friend opens the profile.
    const QString first = screen->userArray().front().phoneNumber;
    screen->didSelectRow(*screen->tableView(), {0, 0});
    auto* profile = qobject_cast<FriendsInfoViewController*>(
        screen->navigationController()->topViewController());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->userJid(), first + "@" + app.hub().session().serverName());
    EXPECT_EQ(profile->friendShip(), FriendsInfoViewController::Stranger);
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-profile"));
}

TEST_F(PeopleServiceTest, TheOnlineUsersListAsksAgainForProfilesLeftUnanswered) {
    // Profiles asked for by this account go unanswered, as after a dropped connection.
    ASSERT_TRUE(service.setFlag(kOwnPhone.toStdString(), "silent_profiles", true));
    OnlineUserViewController* screen = openFromMenu();
    ASSERT_NE(screen, nullptr);
    screen->setLookupTimeout(300);
    ASSERT_TRUE(waitFor([&] {
        return screen->userArray().size() == 16 && settled(screen) && screen->lookupsInFlight() > 0;
    }));
    QList<int> onScreen;
    for (const uikit::IndexPath& path : screen->tableView()->indexPathsForVisibleRows())
        onScreen << path.row;
    ASSERT_FALSE(onScreen.isEmpty());
    EXPECT_FALSE(screen->userArray()[onScreen.first()].alreadyGetInfo);

    // Once answers come again, every row on screen learns its profile, and those who have an
    // avatar show it.
    ASSERT_TRUE(service.setFlag(kOwnPhone.toStdString(), "silent_profiles", false));
    const auto hasAvatar = [](const UserObjectInfo& user) {
        return user.phoneNumber.startsWith("139") &&
               Generated{int(user.phoneNumber.toLongLong() - 13900000000LL)}.avatar();
    };
    int withAvatar = 0;
    for (int row : onScreen)
        withAvatar += hasAvatar(screen->userArray()[row]);
    ASSERT_GT(withAvatar, 0);
    EXPECT_TRUE(waitFor([&] {
        for (int row : onScreen) {
            const UserObjectInfo& user = screen->userArray()[row];
            if (!user.alreadyGetInfo || (hasAvatar(user) && user.userIconPath.isEmpty()))
                return false;
        }
        return screen->lookupsInFlight() == 0;
    }));
}

TEST_F(PeopleServiceTest, ANameSearchFindsAFriendWhoLivesInAnotherCity) {
    // The searcher lives in 上海, the peer in 北京: a search names no place.
    const std::string vcards = service.stateFolder() + "/vcards/";
    std::ofstream(vcards + kOwnPhone.toStdString() + ".xml")
        << "<vCard xmlns='vcard-temp'><NICKNAME>Searcher</NICKNAME>"
           "<ADR><LOCALITY>上海</LOCALITY><REGION>上海</REGION></ADR></vCard>";
    std::ofstream(vcards + kPeerPhone.toStdString() + ".xml")
        << "<vCard xmlns='vcard-temp'><NICKNAME>远方 Friend</NICKNAME>"
           "<ADR><LOCALITY>北京</LOCALITY><REGION>北京</REGION></ADR></vCard>";
    OnlineUserViewController* screen = openFromMenu();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->count() > 0 && settled(screen); }))
        << "the list stayed empty";
    EXPECT_EQ(screen->count(), onlineGenerated() + 1);
    // The list reaches the window's bottom, where the tab bar was.
    uikit::TableView* list = screen->tableView();
    EXPECT_EQ(list->mapTo(app.window(), QPoint(0, list->height())).y(), app.window()->height());

    ASSERT_TRUE(app.tapRightBarButton());
    QueryOnlineSettingView* panel = screen->querySettingView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitFor([&] { return app.visibleWidget("phoneSectionLabel") != nullptr; }));
    auto* section = app.visible<uikit::Label>("phoneSectionLabel");
    EXPECT_GE(mireval::test::textContrast(app.window(), section, section->textColor()), 4.5);
    ASSERT_TRUE(app.type("nickNameOrPhoneNO", "远方"));
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-search-panel-typed", {panel, section}));
    ASSERT_TRUE(app.tapRightBarButton());
    EXPECT_EQ(screen->queryNumber(), "远方");
    EXPECT_TRUE(waitFor([&] {
        return phonesOf(screen->userArray()) == QStringList{kPeerPhone} && settled(screen);
    })) << phonesOf(screen->userArray()).join(' ').toStdString();
    EXPECT_TRUE(app.waitForText("远方 Friend"));
    EXPECT_TRUE(screenshotShows(app.window(), "online-users-friend-elsewhere",
                                {app.visibleText("远方 Friend")}));
}

TEST_F(PeopleServiceTest, EachConditionChangesWhoIsFound) {
    QList<int> online;
    for (int n = 0; n < kGenerated; ++n)
        if (Generated{n}.online())
            online << n;
    const auto expect = [&](const std::function<bool(const Generated&)>& keep, bool peer) {
        QStringList phones;
        for (int n : online)
            if (keep(Generated{n}))
                phones << Generated{n}.phone();
        if (peer)
            phones << kPeerPhone;
        phones.sort();
        return phones;
    };
    struct Case {
        const char* what;
        QVariantMap conditions;
        QStringList expected;
    } cases[] = {
        {"no condition", {}, expect([](const Generated&) { return true; }, true)},
        {"women", {{"Sex", 2}}, expect([](const Generated& g) { return g.sex() == 2; }, false)},
        {"men", {{"Sex", 1}}, expect([](const Generated& g) { return g.sex() == 1; }, false)},
        {"26 to 30",
         {{"Age", 2}},
         expect([](const Generated& g) { return g.age() >= 26 && g.age() <= 30; }, false)},
        {"Ningbo",
         {{"City", "宁波"}, {"Province", "浙江"}},
         expect([](const Generated& g) { return g.city() == "宁波"; }, false)},
        {"with an avatar",
         {{"Avatar", 1}},
         expect([](const Generated& g) { return g.avatar(); }, false)},
        {"women in Beijing with an avatar",
         {{"Sex", 2}, {"City", "北京"}, {"Avatar", 1}},
         expect([](const Generated& g) { return g.sex() == 2 && g.city() == "北京" && g.avatar(); },
                false)},
    };
    QSet<QStringList> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList found = conditionSearch(QueryConditions(c.conditions));
        found.sort();
        EXPECT_EQ(found, c.expected);
        EXPECT_FALSE(seen.contains(found)) << "the same people as another condition";
        seen.insert(found);
    }
}

}  // namespace
