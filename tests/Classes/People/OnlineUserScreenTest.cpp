// The online users list without a connection: pages that arrive faster than they are merged,
// a new search while an old merge runs, and a next page the core refuses.
#include <gtest/gtest.h>

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/People/OnlineUserViewController.h"
#include "Classes/Store/DBManager.h"
#include "core/CXmppClient.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/window/WindowDriver.h"

namespace {

using mireval::test::WindowDriver;

// The userInfo of an OnlineUserNotification: the users as QVariants, the server's total under
// UserTotle, and count as this page's size.
QVariantMap page(const QStringList& phones, int total) {
    QVariantList users;
    for (const QString& phone : phones) {
        UserObjectInfo user;
        user.phoneNumber = phone;
        users << QVariant::fromValue(user);
    }
    return {{NoteKey::UserInfo, users},
            {NoteKey::UserTotle, total},
            {NoteKey::count, int(phones.size())}};
}

class OnlineUserScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        static int stores = 0;
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("online-users-%1").arg(++stores)));
        DBManager::sharedDBManager().resetDBManager();
        // Each search the unconnected client refuses calls onLoginAgain once, so the tests count
        // refusals here.
        links.onLoginAgain = [this] { ++loginAgain; };
        links.self = "13800000001";
        links.server = "mireval.test";
        screen = new OnlineUserViewController(
            OnlineUserServices{client, DBManager::sharedDBManager(), links, links});
        navigation = new uikit::NavigationController(screen);
        navigation->showInHost(&window);
        window.show();
    }
    void TearDown() override {
        delete navigation;
        DBManager::sharedDBManager().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    // Posted with no sender, as a page from the core.
    void post(const QStringList& phones, int total) {
        foundation::NotificationCenter::defaultCenter().post(OnlineUserNotification, nullptr,
                                                             page(phones, total));
    }
    QStringList shown() const {
        QStringList phones;
        for (const UserObjectInfo& user : screen->userArray())
            phones << user.phoneNumber;
        return phones;
    }
    // Waits up to 5000 ms for both conditions: no merge pending and exactly this many rows. The
    // row count alone can match while a later merge still waits.
    bool merged(int rows) {
        return WindowDriver::waitFor(
            [&] { return screen->pendingMerges() == 0 && screen->userArray().size() == rows; },
            5000);
    }

    CXmppClient client;  // never connected: every search is refused
    mireval::test::ScreenLinks links;
    int loginAgain = 0;
    uikit::Window window;
    uikit::NavigationController* navigation = nullptr;
    OnlineUserViewController* screen = nullptr;
};

// Three pages posted before any merge ends. The repeated "3" shows once, giving 6 rows.
// alreadyCheckTotal counts every received entry, 3 + 3 + 1 = 7, and count keeps the server's total
// of 9.
TEST_F(OnlineUserScreenTest, PagesThatComeBeforeTheMergeOfTheLastAreAllKept) {
    EXPECT_EQ(loginAgain, 1);  // the first search found no connection
    post({"1", "2", "3"}, 9);
    post({"4", "5", "3"}, 9);
    post({"6"}, 9);
    ASSERT_TRUE(merged(6)) << shown().join(',').toStdString();
    EXPECT_EQ(shown(), QStringList({"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(screen->alreadyCheckTotal(), 7);
    EXPECT_EQ(screen->count(), 9);
}

// The second querySetting starts a new search, so the list shows only the next answer.
TEST_F(OnlineUserScreenTest, ANewSearchDropsWhatTheOldOneStillMerges) {
    post({"1", "2"}, 2);
    screen->querySetting();  // open the panel
    screen->querySetting();  // and search again: the next answer starts the list anew
    post({"7"}, 1);
    ASSERT_TRUE(merged(1)) << shown().join(',').toStdString();
    EXPECT_EQ(shown(), QStringList({"7"}));
}

// With 16 of 40 shown, reaching the bottom asks for the next page. The refusal must clear
// isQuerying, or no later scroll could ask again.
TEST_F(OnlineUserScreenTest, ARefusedNextPageLeavesTheListFreeToAskAgain) {
    QStringList many;
    for (int i = 0; i < 16; ++i)
        many << QString::number(100 + i);
    post(many, 40);
    ASSERT_TRUE(merged(16));
    const int before = loginAgain;
    uikit::TableView* table = screen->tableView();
    // The content height minus the frame height is the lowest offset, the list's bottom.
    table->setContentOffset(QPointF(0, table->contentSize().height() - table->frame().height()));
    EXPECT_EQ(loginAgain, before + 1);
    EXPECT_FALSE(screen->isQuerying());
    // The time-out of a search that never came back: an empty answer.
    foundation::NotificationCenter::defaultCenter().post(OnlineUserNotification, "QueryTimeOut");
    EXPECT_EQ(screen->userArray().size(), 16);
}

}  // namespace
