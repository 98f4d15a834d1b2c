// The friends tab over a real database file and a real "contacts.vcf": the import into
// sections, the matching pass at ten numbers a tick with the service's answers, each address-book
// row's action, the friend list with its search, and deleting a friend.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTest>

#include "Classes/Friends/MyFriendsViewCell.h"
#include "Classes/Friends/MyFriendsViewController.h"
#include "Classes/Store/AddressBookRegisterStatus.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ContactsWriter.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/MainQueue.h"
#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "tests/Classes/Chat/ChatStoreTest.h"
#include "tests/support/FriendshipRecordingClient.h"
#include "platform/foundation/Bundle.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/ui/Screenshot.h"

namespace {

const QString kSelf = QStringLiteral("13800000000");
const QString kServer = QStringLiteral("mireval.test");

QString jid(const QString& number) {
    return number + "@" + kServer;
}

QByteArray card(const QString& name, const QString& number) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() +
           "\r\nTEL;TYPE=CELL:" + number.toUtf8() + "\r\nEND:VCARD\r\n";
}

class FriendsTabTest : public ChatStoreTest {
  protected:
    void TearDown() override {
        // A tab bar owns the navigation it shows.
        if (tabs != nullptr)
            delete tabs;
        else
            delete navigation;
        tabs = nullptr;
        navigation = nullptr;
        QFile::remove(addressbook::AddressBook::filePath());
        ChatStoreTest::TearDown();
    }

    static void writeContacts(const QByteArray& text) {
        QSaveFile file(addressbook::AddressBook::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }

    void storeFriend(const QString& number, const QString& nickname, int unread = 0) {
        auto row = db().objectContext()->insertNewObject(ContactsTable::EntityName);
        row->setValue("UserJid", jid(number));
        row->setValue("PhoneNumber", number);
        row->setValue("NickName", nickname);
        row->setValue("sectionIndex", nickname.left(1).toUpper());
        row->setValue("IsFriends", true);  // never black-listed: no value there, as the roster
                                           // writer leaves it
        row->setValue("NewMessageCount", unread);
        db().objectContext()->save(nullptr);
    }

    // Opens the tab and waits until the import has ended and its saves are taken in. With
    // `asTab` the screen's navigation is the first tab of a tab bar, beside a second empty tab.
    void open(bool asTab = false) {
        links.onQueryUserIsRegist = [this](const QString& number, int from) {
            calls << QString("query %1 %2").arg(number).arg(from);
        };
        links.onAddAsFriends = [this](const QString& number, int from) {
            calls << QString("addAsFriends %1 %2").arg(number).arg(from);
        };
        links.onOpenChat = [this](uikit::NavigationController*, const QString& with,
                                  const QString& name) -> SingleChatViewController* {
            calls << "chat " + with + " " + name;
            return nullptr;
        };
        links.onShowFriendInfo = [this](uikit::NavigationController*, const QString& with,
                                        int mode) {
            calls << QString("profile %1 %2").arg(with).arg(mode);
        };
        links.onInviteBySms = [this](const QString& number) { calls << "invite " + number; };
        links.onLoginAgain = [this] { calls << "loginAgain"; };
        links.onCall = [this](const QString& peer) { calls << "call " + peer; };
        makeScreen();
        if (asTab) {
            tabs = new uikit::TabBarController;
            tabs->setViewControllers({navigation, new uikit::ViewController});
            tabs->showInHost(&window);
        } else {
            navigation->showInHost(&window);
        }
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        screen->operationQueue().waitUntilAllOperationsAreFinished();
        foundation::MainQueue::drain();
        QCoreApplication::processEvents();
    }

    // The screen in its navigation, not yet loaded.
    void makeScreen() {
        links.self = kSelf;
        links.server = kServer;
        screen = new MyFriendsViewController(FriendsTabServices{
            client, db(), AddressBookImport(db()), folders, contacts, links, links});
        navigation = new uikit::NavigationController(screen);
    }

    // More friends than the first screenful (an empty address book); how many.
    int storeLongList() {
        writeContacts({});
        const int friends = MyFriendsViewController::FirstPageRows + 8;
        for (int i = 0; i < friends; ++i)
            storeFriend(QString::number(13900000100LL + i),
                        QString("Friend %1").arg(i, 2, 10, QChar('0')));
        return friends;
    }

    // The address-book rows as the list orders them: "section|name|number|status".
    QStringList addressBookRows() {
        QStringList shown;
        for (const auto& row : screen->shownRows())
            shown << QString("%1|%2|%3|%4")
                         .arg(row->value("sectionIndex").toString(), row->value("Name").toString(),
                              row->value("PhoneNumber").toString())
                         .arg(row->value("RegisterStatus").toInt());
        return shown;
    }

    MyFriendsViewCell* cell(int section, int row) {
        QCoreApplication::processEvents();
        return qobject_cast<MyFriendsViewCell*>(screen->tableView()->cellForRow({section, row}));
    }

    mireval::test::FriendshipRecordingClient client;
    ContactsWriter contacts{db()};
    uikit::Window window;
    uikit::TabBarController* tabs = nullptr;
    uikit::NavigationController* navigation = nullptr;
    MyFriendsViewController* screen = nullptr;
    mireval::test::ScreenLinks links;
    QStringList calls;
};

TEST_F(FriendsTabTest, TheAddressBookIsMatchedTenATickAndEachRowOffersItsAction) {
    // Twelve contacts: one friend, eleven others; the own number among them.
    QByteArray vcf = card("Zoe Friend", "139 0000 0001") + card("阿美", kSelf);
    for (int i = 2; i <= 11; ++i)
        vcf += card(QString("Bob %1").arg(i, 2, 10, QChar('0')),
                    QString("+86 1390000%1").arg(i, 4, 10, QChar('0')));
    writeContacts(vcf);
    storeFriend("13900000001", "Zoe");
    open();
    EXPECT_EQ(screen->segmentedControl()->selectedSegmentIndex(),
              MyFriendsViewController::FriendSegment);
    screen->selectButton(MyFriendsViewController::AddressBookSegment);
    ASSERT_EQ(screen->shownRows().size(), 12U);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 3);  // A, B, Z
    EXPECT_EQ(screen->titleForHeaderInSection(*screen->tableView(), 0), "A");
    EXPECT_EQ(screen->sectionIndexTitles(*screen->tableView()), (QStringList{"A", "B", "Z"}));

    // The import's end starts the pass: ten rows a tick, the friend marked at once, the others
    // asked of the service for the matching (0); the own number too is asked like any other.
    ASSERT_TRUE(screen->isMatching());
    screen->queryAndCompareData();
    EXPECT_EQ(calls.filter("query ").size(), 10);
    EXPECT_TRUE(calls.filter("query ").first().endsWith(" 0"));
    screen->queryAndCompareData();
    EXPECT_EQ(calls.filter("query ").size(), 11);
    EXPECT_TRUE(addressBookRows().contains("Z|Zoe Friend|13900000001|2"))
        << addressBookRows().join('\n').toStdString();
    screen->queryAndCompareData();
    EXPECT_FALSE(screen->isMatching());

    // Answers: one registered, one not; an answer for a number never asked changes nothing.
    screen->updateUserRegistStatus("13900000002", true);
    screen->updateUserRegistStatus("13900000003", false);
    screen->updateUserRegistStatus("13700000000", true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(addressBookRows().contains("B|Bob 02|13900000002|3"));
    EXPECT_TRUE(addressBookRows().contains("B|Bob 03|13900000003|1"));

    // Each status button: add (after the alert), invite, chat.
    calls.clear();
    const coredata::ConstObjectList rows = screen->shownRows();
    const auto pathOf = [&](const QString& number) {
        for (int section = 0; section < screen->tableView()->numberOfSections(); ++section)
            for (int row = 0; row < screen->tableView()->numberOfRowsInSection(section); ++row)
                if (auto* shown = cell(section, row);
                    shown && shown->detailTextLabel()->text() == number)
                    return uikit::IndexPath{section, row};
        return uikit::IndexPath{-1, -1};
    };
    const uikit::IndexPath added = pathOf("13900000002");
    ASSERT_GE(added.row, 0);
    EXPECT_EQ(cell(added.section, added.row)->contactsStatus()->objectName(), "contactsAdd");
    EXPECT_TRUE(mireval::test::screenshotShows(
        &window, "friends-tab-address-book",
        {cell(added.section, added.row), cell(added.section, added.row)->contactsStatus()}));
    screen->contactsStatusTapped(added);
    ASSERT_NE(screen->alert(), nullptr);
    EXPECT_EQ(screen->alert()->message(), "添加Bob 02为好友");
    QTest::mouseClick(screen->alert()->buttonAtIndex(1), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"addAsFriends 13900000002 0"});
    calls.clear();
    screen->contactsStatusTapped(pathOf("13900000003"));
    screen->contactsStatusTapped({2, 0});  // section Z, below the rows on screen
    EXPECT_EQ(calls,
              (QStringList{"invite 13900000003", "chat " + jid("13900000001") + " Zoe Friend"}))
        << calls.join(';').toStdString();

    // A friend's row of the address book calls the friend; the own number offers nothing.
    calls.clear();
    screen->didSelectRow(*screen->tableView(), {2, 0});
    screen->didSelectRow(*screen->tableView(), {0, 0});
    EXPECT_EQ(calls, QStringList{"call " + jid("13900000001") + "/mv"});

    // A friendship made later marks the row at once.
    screen->updateFriendshipStatus("13900000002");
    EXPECT_TRUE(addressBookRows().contains("B|Bob 02|13900000002|2"));
}

TEST_F(FriendsTabTest, TheFriendListSearchesAndDeletesFriends) {
    writeContacts({});
    storeFriend("13900000001", "Zoe", 3);
    storeFriend("13900000002", "Amy");
    open();
    ASSERT_EQ(screen->shownRows().size(), 2U);
    EXPECT_EQ(cell(0, 0)->textLabel()->text(), "Amy");
    EXPECT_EQ(cell(0, 0)->detailTextLabel()->text(), "139****0002");
    EXPECT_TRUE(cell(0, 0)->badgeBtn()->isHidden());
    EXPECT_FALSE(cell(0, 1)->badgeBtn()->isHidden());
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "friends-tab-friends",
                                               {cell(0, 1), cell(0, 1)->badgeBtn()}));

    // The avatar opens the profile, the row the chat.
    screen->checkUserInfo({0, 0});
    screen->didSelectRow(*screen->tableView(), {0, 1});
    EXPECT_EQ(calls, (QStringList{"profile " + jid("13900000002") + " 1",
                                  "chat " + jid("13900000001") + " Zoe"}));

    // Search by the full number, also where the list masks it; case does not matter.
    screen->searchBarTextDidChange(*screen->searchBar(), "0001");
    EXPECT_EQ(screen->shownRows().size(), 1U);
    screen->searchBarTextDidChange(*screen->searchBar(), "amy");
    ASSERT_EQ(screen->shownRows().size(), 1U);
    EXPECT_EQ(screen->shownRows().front()->value("NickName").toString(), "Amy");
    auto* noResult = window.findChild<uikit::Label*>("friendsNoResult");
    ASSERT_NE(noResult, nullptr);
    EXPECT_FALSE(noResult->isVisible());
    // A search that finds nobody says so, as the conversation list does, until it ends.
    screen->searchBarTextDidChange(*screen->searchBar(), "nobody");
    EXPECT_TRUE(screen->shownRows().empty());
    EXPECT_TRUE(noResult->isVisible());
    EXPECT_EQ(noResult->text(), foundation::localized("SearchNoResult"));
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "friends-tab-no-result", {noResult}));
    screen->searchBarTextDidChange(*screen->searchBar(), "");
    EXPECT_FALSE(noResult->isVisible());

    // The search button opens the chat with a typed number: a bad one is refused, a known one
    // opens and shows its number in full from then on, another is asked of the service (2).
    calls.clear();
    screen->searchBar()->setText("12345");
    screen->searchBarCancelButtonClicked(*screen->searchBar());
    ASSERT_NE(screen->alert(), nullptr);
    screen->alert()->dismissWithClickedButtonIndex(0, false);
    screen->searchBar()->setText("13900000002");
    screen->searchBarCancelButtonClicked(*screen->searchBar());
    screen->searchBar()->setText("13911112222");
    screen->searchBarCancelButtonClicked(*screen->searchBar());
    EXPECT_EQ(calls, (QStringList{"chat " + jid("13900000002") + " Amy", "query 13911112222 2"}));
    EXPECT_EQ(cell(0, 0)->detailTextLabel()->text(), "13900000002");

    // Deleting asks first; the friend goes when the service confirms, so it stays for now.
    screen->commitEditingStyle(*screen->tableView(), uikit::CellEditingStyle::Delete, {0, 1});
    uikit::ActionSheet* sheet = window.findChild<uikit::ActionSheet*>("deleteFriendSheet");
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->buttonAtIndex(sheet->destructiveButtonIndex()), Qt::LeftButton);
    EXPECT_EQ(client.lastCall(), "remove " + jid("13900000001"));
    EXPECT_EQ(screen->shownRows().size(), 2U);
}

// A long list draws its first frame from its first screenful and takes in the rest once that
// frame is painted; a search typed before then still looks through every friend.
TEST_F(FriendsTabTest, ALongListShowsItsFirstScreenfulFirstAndSearchesEveryFriend) {
    const int friends = storeLongList();
    makeScreen();
    screen->view();
    EXPECT_EQ(int(screen->shownRows().size()), MyFriendsViewController::FirstPageRows);
    screen->searchBarTextDidChange(*screen->searchBar(), QString("Friend %1").arg(friends - 1));
    ASSERT_EQ(screen->shownRows().size(), 1U);
    screen->searchBarTextDidChange(*screen->searchBar(), "");
    EXPECT_EQ(int(screen->shownRows().size()), friends);
    screen->operationQueue().waitUntilAllOperationsAreFinished();
}

TEST_F(FriendsTabTest, TheRestOfALongListFollowsTheFirstFrame) {
    const int friends = storeLongList();
    makeScreen();
    navigation->showInHost(&window);
    EXPECT_EQ(int(screen->shownRows().size()), MyFriendsViewController::FirstPageRows);
    window.makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(screen->shownRows().size()) == friends; }));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), friends);
    screen->operationQueue().waitUntilAllOperationsAreFinished();
}

// The friends' rows change with every text that arrives: the table follows at once while the tab
// is shown, and while another tab is, it shows every change when the tab is opened again.
TEST_F(FriendsTabTest, FriendsChangedWhileAnotherTabIsShownAppearWhenTheTabOpens) {
    writeContacts({});
    storeFriend("13900000001", "Zoe");
    open(true);
    const auto zoe = [&] {
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        db().findObjectsInEntityWithPredicate(
            ContactsTable::EntityName,
            coredata::Predicate::format("PhoneNumber == %@", {QString("13900000001")}), rows,
            error);
        return rows && rows->size() == 1 ? rows->front() : nullptr;
    };
    ASSERT_NE(zoe(), nullptr);
    ASSERT_NE(cell(0, 0), nullptr);
    EXPECT_TRUE(cell(0, 0)->badgeBtn()->isHidden());

    // Shown: an unread text shows at once.
    zoe()->setValue("NewMessageCount", 2);
    db().objectContext()->save(nullptr);
    ASSERT_FALSE(cell(0, 0)->badgeBtn()->isHidden());
    EXPECT_EQ(cell(0, 0)->badgeString(), "2");

    // Another tab shown: a new friend and more unread texts wait for the tab.
    tabs->setSelectedIndex(1);
    QCoreApplication::processEvents();
    ASSERT_FALSE(screen->isAppearing());
    storeFriend("13900000002", "Amy");
    zoe()->setValue("NewMessageCount", 5);
    db().objectContext()->save(nullptr);
    EXPECT_EQ(screen->shownRows().size(), 2U);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);

    tabs->setSelectedIndex(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    ASSERT_NE(cell(0, 1), nullptr);
    EXPECT_EQ(cell(0, 0)->textLabel()->text(), "Amy");
    EXPECT_TRUE(cell(0, 0)->badgeBtn()->isHidden());
    EXPECT_EQ(cell(0, 1)->textLabel()->text(), "Zoe");
    EXPECT_EQ(cell(0, 1)->badgeString(), "5");
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "friends-tab-after-hidden-changes",
                                               {cell(0, 0), cell(0, 1), cell(0, 1)->badgeBtn()}));

    // Searching while hidden: the hits are found again in the list when the tab opens.
    screen->searchBarTextDidChange(*screen->searchBar(), "139");
    ASSERT_EQ(screen->shownRows().size(), 2U);
    tabs->setSelectedIndex(1);
    QCoreApplication::processEvents();
    zoe()->setValue("NickName", "Zed");
    db().objectContext()->save(nullptr);
    storeFriend("13900000003", "Bea");
    tabs->setSelectedIndex(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->shownRows().size(), 3U);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(cell(0, 2)->textLabel()->text(), "Zed");
}

TEST_F(FriendsTabTest, AnEmptyAddressBookStillShowsOneSectionAndStopsTheMatching) {
    writeContacts({});
    open();
    screen->selectButton(MyFriendsViewController::AddressBookSegment);
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(screen->isMatching());
    screen->queryAndCompareData();
    EXPECT_FALSE(screen->isMatching());
}

}  // namespace
