// The black list and its picker over a real database file, the real roster writer and a core
// that records what they ask: the rows the store marks, taking users off the list, adding a
// typed number, black-listing several friends at once, and the list following saves made on
// another thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <optional>
#include <thread>

#include "Classes/Friends/BlackListViewController.h"
#include "Classes/Friends/ShowAllContactView.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/RosterWriter.h"
#include "Classes/Support/SystemAccount.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Window.h"
#include "tests/support/FriendshipRecordingClient.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/FixedSessionState.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/ui/Screenshot.h"

namespace {

// The signed-in user's own number, given to both the links and the session. Typed into the search
// bar it is neither sent nor refused with an alert.
const QString kSelf = QStringLiteral("13800000000");
const QString kServer = QStringLiteral("mireval.test");

QString jid(const QString& number) {
    // The system account's row is kept under its bare number.
    return number == SystemAccountNumber ? number : number + "@" + kServer;
}

// One stored contact row. The friends, blackListed and recent flags fill IsFriends, InBlackList
// and RecentContacts. The deletion test depends on these flags to decide which rows stay unmarked
// and which are removed.
struct Contact {
    QString number;
    QString phoneName;
    QString nickname;
    bool friends;
    bool blackListed;
    bool recent;
};

class BlackListScreenTest : public ChatStoreTest {
  protected:
    // Deletes and nulls the navigation built in open() before the base class tears down.
    void TearDown() override {
        delete navigation;
        navigation = nullptr;
        ChatStoreTest::TearDown();
    }

    // Inserts one row per contact into the shared context and saves once after the loop. The
    // screen only sees rows after that single save.
    void store(const std::vector<Contact>& contacts) {
        for (const Contact& contact : contacts) {
            auto row = db().objectContext()->insertNewObject(ContactsTable::EntityName);
            row->setValue("UserJid", jid(contact.number));
            row->setValue("PhoneNumber", contact.number);
            row->setValue("PhoneName", contact.phoneName);
            row->setValue("NickName", contact.nickname);
            row->setValue("IsFriends", contact.friends);
            row->setValue("InBlackList", contact.blackListed);
            row->setValue("RecentContacts", contact.recent);
        }
        db().objectContext()->save(nullptr);
    }

    // Fetches the row whose UserJid matches the number and returns the first one. It returns
    // nullopt when the fetch gives no list or an empty one. The error output is not checked.
    std::optional<coredata::ManagedObjectPtr> stored(const QString& number) {
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(
            ContactsTable::EntityName, coredata::Predicate::format("UserJid == %@", {jid(number)}),
            rows, error);
        if (!rows || rows->empty())
            return std::nullopt;
        return rows->front();
    }

    // Routes the hub callbacks into loginAgain and profiles, then builds the screen on the
    // recording client, the test database and the real writer. It shows the screen in the window
    // and processes pending events so the first table load has run.
    void open() {
        links.onLoginAgain = [this] { ++loginAgain; };
        links.onShowFriendInfo = [this](uikit::NavigationController*, const QString& jid, int) {
            profiles << jid;
        };
        links.self = kSelf;
        links.server = kServer;
        BlackListServices services{client, db(), writer, links, links};
        screen = new BlackListViewController(services);
        navigation = new uikit::NavigationController(screen);
        navigation->showInHost(&window);
        window.makeKeyAndVisible();
        // A failed ASSERT here returns only from open(); the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // Reads each visible row as "text|detail", such as "老张|139****1111". A row without a cell
    // becomes "-".
    QStringList shownNames() {
        QStringList names;
        for (int row = 0; row < screen->tableView()->numberOfRowsInSection(0); ++row) {
            auto* cell = screen->tableView()->cellForRow({0, row});
            names << (cell ? cell->text() + "|" + cell->detailText() : QString("-"));
        }
        return names;
    }

    // Commits the delete editing style directly instead of through a gesture. It then processes
    // events so the work it queues is done before the checks.
    void swipeDelete(int row) {
        screen->commitEditingStyle(*screen->tableView(), uikit::CellEditingStyle::Delete, {0, row});
        QCoreApplication::processEvents();
    }

    // Records each request as a line in calls and answers with result; result 0 lets the request
    // through.
    mireval::test::FriendshipRecordingClient client;
    mireval::test::FixedSessionState session{kSelf, kServer};
    RosterWriter writer{client, session};
    uikit::Window window;
    uikit::NavigationController* navigation = nullptr;
    BlackListViewController* screen = nullptr;
    mireval::test::ScreenLinks links;
    // Counts onLoginAgain callbacks.
    int loginAgain = 0;
    // Collects the jid each onShowFriendInfo callback receives.
    QStringList profiles;
};

// The fourth contact is a friend who is not black-listed, so only three rows are shown.
TEST_F(BlackListScreenTest, ShowsTheMarkedRowsAndTakesUsersOffTheList) {
    store({{"13911111111", "老张", "zhang", true, true, false},
           {"13922222222", "李", "小李", false, true, true},
           {"13933333333", "", "", false, true, false},
           {"13944444444", "王五", "", true, false, false}});
    open();
    // A one-character name gives way to the nickname; no name at all shows the number.
    EXPECT_EQ(shownNames(),
              (QStringList{"老张|139****1111", "小李|139****2222", "139****3333|139****3333"}));
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "black-list",
                                               {screen->tableView()->cellForRow({0, 0})}));

    // Row 1 is the 13922222222 contact, so selecting it reports that jid to the hub.
    screen->didSelectRow(*screen->tableView(), {0, 1});
    EXPECT_EQ(profiles, QStringList{jid("13922222222")});

    // Not connected: the hub logs in again and the row stays.
    client.result = 12;
    swipeDelete(0);
    EXPECT_EQ(loginAgain, 1);
    EXPECT_EQ(screen->blackListArray().size(), 3U);
    client.result = 0;

    // A friend and a recent conversation stay in the store unmarked; a stranger goes.
    swipeDelete(2);
    swipeDelete(1);
    swipeDelete(0);
    EXPECT_EQ(client.calls,
              (QStringList{"unblack " + jid("13911111111"), "unblack " + jid("13933333333"),
                           "unblack " + jid("13922222222"), "unblack " + jid("13911111111")}));
    EXPECT_TRUE(screen->blackListArray().empty());
    // 3333 is neither a friend nor a recent contact, so its row is deleted. 1111 (friend) and 2222
    // (recent) are kept with InBlackList cleared.
    EXPECT_FALSE(stored("13933333333"));
    ASSERT_TRUE(stored("13911111111"));
    EXPECT_FALSE(stored("13911111111").value()->value("InBlackList").toBool());
    ASSERT_TRUE(stored("13922222222"));
    EXPECT_FALSE(stored("13922222222").value()->value("InBlackList").toBool());
    // Empty also after the next refresh.
    screen->updateTable();
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(BlackListScreenTest, ATypedNumberIsBlackListedWhenItIsAMobileNumber) {
    open();
    // When refused is true, an alert must be showing. A sent value of "" means lastCall() stays
    // empty because nothing was recorded.
    const struct {
        QString typed;
        QString sent;  // empty: nothing sent
        bool refused;
    } cases[] = {
        {"12345", "", true},
        {"1391111111a", "", true},
        {"", "", true},
        {kSelf, "", false},
        {" 13955555555 ", "black " + jid("13955555555"), false},
    };
    // Each case clears the recorded calls, types the text and presses cancel, which submits the
    // number. The padded case shows that surrounding spaces are trimmed before the black command
    // is sent.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed.toStdString());
        client.calls.clear();
        screen->searchBar()->setText(item.typed);
        screen->searchBarCancelButtonClicked(*screen->searchBar());
        EXPECT_EQ(client.lastCall(), item.sent);
        EXPECT_EQ(screen->alert() != nullptr && screen->alert()->isShowing(), item.refused);
        // Dismisses any alert so the next case does not see it as still showing.
        if (screen->alert())
            screen->alert()->dismissWithClickedButtonIndex(0, false);
        QCoreApplication::processEvents();
    }
}

TEST_F(BlackListScreenTest, ThePickerOffersFriendsNotListedAndSendsTheTickedOnesAtOnce) {
    // Of these five rows, only the two friends are offered. The 10000 row, the stranger and the
    // already black-listed friend are left out.
    store({{"10000", "", "系统", true, false, false},
           {"13911111111", "老张", "", true, false, false},
           {"13922222222", "", "小李", true, false, false},
           {"13933333333", "陌生", "", false, false, false},
           {"13944444444", "已拉黑", "", true, true, false}});
    open();
    // Opens the picker and waits until the modal is a ShowAllContactView with friends loaded. The
    // wait's result is ignored, so it returns whatever was found. The caller's ASSERT_NE catches a
    // missing picker.
    const auto pick = [&]() -> ShowAllContactView* {
        screen->addContactsToBlackList();
        ShowAllContactView* shown = nullptr;
        (void)QTest::qWaitFor([&] {
            shown = qobject_cast<ShowAllContactView*>(screen->modalViewController());
            return shown != nullptr && !shown->allFriends().empty();
        });
        return shown;
    };
    ShowAllContactView* picker = pick();
    ASSERT_NE(picker, nullptr);
    QStringList offered;
    for (const auto& row : picker->allFriends())
        offered << row->value("PhoneNumber").toString();
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"13911111111", "13922222222"}));

    // Nothing ticked: nothing sent.
    picker->blackListAddDone();
    EXPECT_TRUE(client.calls.isEmpty());
    // The picker must be gone before pick() runs again, or the wait would find the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->modalViewController() == nullptr; }));

    picker = pick();
    ASSERT_NE(picker, nullptr);
    // Selecting a row toggles its tick. Row 0 is ticked, row 1 is ticked, row 0 is unticked, then
    // ticked again, which leaves two ticked rows.
    for (int row : {0, 1, 0, 0})
        picker->didSelectRow(*picker->tableView(), {0, row});
    ASSERT_EQ(picker->blackListArray().size(), 2U);
    EXPECT_EQ(picker->tableView()->cellForRow({0, 0})->accessoryType(),
              uikit::TableViewCell::Accessory::Checkmark);
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "black-list-picker",
                                               {picker->tableView(), picker->doneButton()}));
    const QString first = picker->blackListArray()[0]->value("UserJid").toString();
    const QString second = picker->blackListArray()[1]->value("UserJid").toString();
    picker->blackListAddDone();
    // Both ticked jids go in a single request, joined by a comma in blackListArray order.
    EXPECT_EQ(client.calls, QStringList{"black-list " + first + "," + second});
}

TEST_F(BlackListScreenTest, ASaveOnAnotherThreadReachesTheListOnTheMainThread) {
    store({{"13911111111", "老张", "", true, false, false}});
    open();
    EXPECT_TRUE(screen->blackListArray().empty());
    // The worker thread uses its own context on the same coordinator, so the save goes through the
    // store rather than the screen's context.
    std::thread background([coordinator = db().persistentStoreCoordinator()] {
        coredata::ManagedObjectContext worker(coordinator);
        coredata::Error error;
        auto rows =
            worker.executeFetchRequest(coredata::FetchRequest{"ContactsTable", {}, {}}, &error);
        // This ASSERT returns only from the thread's lambda.
        ASSERT_TRUE(rows && rows->size() == 1);
        rows->front()->setValue("InBlackList", true);
        EXPECT_TRUE(worker.save(&error)) << qPrintable(error.message);
    });
    background.join();
    // Right after the join the list is still empty. The change reaches the screen only once the
    // main queue is drained.
    EXPECT_TRUE(screen->blackListArray().empty());
    foundation::MainQueue::drain();
    EXPECT_EQ(screen->blackListArray().size(), 1U);
}

}  // namespace
