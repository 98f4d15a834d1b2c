// The add-by-number screen over a real database file, in a window: refused numbers never reach
// the service, a known contact's profile opens at once with its relation and its number shown in
// full from then on, and any other number is asked of the service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "Classes/Friends/AddFriendViewController.h"
#include "Classes/Navigation/Navigator.h"
#include "Classes/Store/ContactsWriter.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/StoreEntities.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanelButton.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/ui/Screenshot.h"

namespace {

// The number the links report as the user's own; searching for it is refused with the
// self-dialogue alert instead of reaching the service.
const QString kOwnPhone = QStringLiteral("13800138000");
// Joined after "@" to build each stored contact's UserJid, so an expected opened jid reads as
// number + "@" + kDomain.
const QString kDomain = QStringLiteral("host");

// Each test gets a fresh store folder, a navigation stack shown in a window with the screen pushed
// on it, and lists that record everything the screen asks of its links.
class AddFriendScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        // The counter gives each SetUp a new folder name (add-friend-1, add-friend-2, ...), so a
        // test never opens the database file a previous test wrote.
        static int stores = 0;
        DBManager::sharedDBManager().setStoreFolder(
            foundation::DocumentsFolder::pathFor(QString("add-friend-%1").arg(++stores)));
        QDir().mkpath(DBManager::sharedDBManager().storeFolder());
        DBManager::sharedDBManager().resetDBManager();
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");

        links.self = kOwnPhone;
        // Records each number sent to the service and ignores the int, so a test can check both
        // whether a search reached the service and which number it sent.
        links.onQueryUserIsRegist = [this](const QString& number, int) { asked << number; };
        // Joins jid and relation into one string, so a single comparison checks both, for example
        // "13900139001@host" followed by the number of Navigator::Friend.
        links.onShowFriendInfo = [this](uikit::NavigationController*, const QString& jid,
                                        int relation) {
            opened << jid + " " + QString::number(relation);
        };
        // The writer, typedInFull and links are fixture members, so the tests can read whatever
        // the screen does to them; links fills two of the service roles.
        AddFriendServices services{DBManager::sharedDBManager(), writer, typedInFull, links, links};
        screen = new AddFriendViewController(std::move(services));
        // A plain root controller sits under the screen, so pushing the screen makes it the second
        // controller on the stack.
        navigation = new uikit::NavigationController(new uikit::ViewController);
        navigation->showInHost(&window);
        window.makeKeyAndVisible();
        // The window must be exposed before the screen is pushed; the first test expects the input
        // field to hold focus right after the push.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        navigation->pushViewController(screen, false);
        // Runs the events queued by the push before any test body starts.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // A refused-number case that fails its assertions leaves its alert open, so it is
        // dismissed here before the navigation stack is deleted.
        if (screen->alert() != nullptr)
            screen->alert()->dismissWithClickedButtonIndex(0, false);
        delete navigation;
        DBManager::sharedDBManager().resetDBManager();
        // Clears the folder so nothing run after this fixture keeps using its database.
        DBManager::sharedDBManager().setStoreFolder({});
    }

    // Stores one Contacts row as jid number@host with FullDisplayPhone false and saves it at once,
    // so the screen's lookup finds it; a failed ASSERT only returns from this helper.
    void addContact(const QString& number, bool isFriend, bool blackListed) {
        auto* context = DBManager::sharedDBManager().objectContext();
        ASSERT_NE(context, nullptr);
        auto row = context->insertNewObject(StoreEntity::Contacts);
        row->setValue("UserJid", number + "@" + kDomain);
        row->setValue("PhoneNumber", number);
        row->setValue("IsFriends", isFriend);
        row->setValue("InBlackList", blackListed);
        row->setValue("FullDisplayPhone", false);
        ASSERT_TRUE(context->save(nullptr));
    }
    // The stored FullDisplayPhone of `number`'s row, read again from the file.
    static bool storedFullDisplay(const QString& number) {
        // Anything the screen changed but never saved is dropped here, so a true result proves the
        // flag was written to the file.
        DBManager::sharedDBManager().resetDBManager();
        std::optional<coredata::ObjectList> rows;
        std::optional<DBManager::Error> error;
        DBManager::sharedDBManager().findObjectsInEntityWithPredicate(
            StoreEntity::Contacts, coredata::Predicate::format("PhoneNumber==%@", {number}), rows,
            error);
        // True only when exactly one row matches and its flag is set; no row, a failed fetch or a
        // duplicate row all give false.
        return rows && rows->size() == 1 && rows->front()->value("FullDisplayPhone").toBool();
    }

    // Types the number and clicks the centre of the search button, the same path a user takes; one
    // test searches with the Return key instead.
    void search(const QString& number) {
        screen->inputField()->setText(number);
        QTest::mouseClick(screen->searchButton(), Qt::LeftButton, {},
                          screen->searchButton()->rect().center());
    }

    ContactsWriter writer{DBManager::sharedDBManager()};
    mireval::test::ScreenLinks links;
    QSet<QString> typedInFull;
    QStringList asked;
    QStringList opened;
    uikit::Window window;
    uikit::NavigationController* navigation = nullptr;
    AddFriendViewController* screen = nullptr;
};

TEST_F(AddFriendScreenTest, ShowsTheNumberFieldAndSearchButtonAndTakesTheKeyboard) {
    EXPECT_EQ(screen->title(), foundation::localized("AddFriends"));
    EXPECT_EQ(screen->inputField()->frame(), QRectF(35, 54, 250, 38));
    EXPECT_EQ(screen->searchButton()->frame(), QRectF(35, 115, 250, 40));
    EXPECT_EQ(screen->searchButton()->currentTitle(), foundation::localized("Search"));
    EXPECT_EQ(screen->inputField()->placeholder(), foundation::localized("AddFriendsPlaceholder"));
    // The field takes the keyboard as soon as the screen is pushed, with no tap needed.
    EXPECT_TRUE(screen->inputField()->isFirstResponder());
    screen->inputField()->setText("13900139000");
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "add-friend-screen",
                                               {screen->inputField(), screen->searchButton()}));
}

// The refused inputs are an empty field, ten digits, twelve digits, a first digit other than 1, a
// trailing letter, and the user's own number; each one shows the same alert title and Done button.
TEST_F(AddFriendScreenTest, RefusesWhatIsNoMobileNumberAndTheOwnNumberWithoutAsking) {
    struct Case {
        QString typed;
        const char* message;
    };
    for (const Case& refused :
         {Case{"", "AlertMsg_ErrorPhoneNumber"}, Case{"1390013900", "AlertMsg_ErrorPhoneNumber"},
          Case{"139001390001", "AlertMsg_ErrorPhoneNumber"},
          Case{"23900139000", "AlertMsg_ErrorPhoneNumber"},
          Case{"1390013900a", "AlertMsg_ErrorPhoneNumber"},
          Case{kOwnPhone, "AlertMsg_DialogueWithSelf"}}) {
        search(refused.typed);
        uikit::AlertView* alert = screen->alert();
        ASSERT_NE(alert, nullptr) << refused.typed.toStdString();
        EXPECT_EQ(alert->title(), foundation::localized("AlertTitle"));
        EXPECT_EQ(alert->message(), foundation::localized(refused.message))
            << refused.typed.toStdString();
        EXPECT_EQ(alert->buttonTitleAtIndex(0), foundation::localized("Done"));
        if (refused.typed == kOwnPhone)
            EXPECT_TRUE(mireval::test::screenshotShows(&window, "add-friend-own-number", {alert}));
        // Clicking Done must clear screen->alert(), so the next case starts with no alert on
        // screen.
        QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
        EXPECT_EQ(screen->alert(), nullptr);
    }
    // A refused search asks nothing, opens nothing and remembers nothing.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(typedInFull.isEmpty());
}

// A stored friend with a different number proves that a non-empty store still sends an unmatched
// number to the service; Return searches as the button does and then takes focus from the field.
TEST_F(AddFriendScreenTest, AnUnknownNumberIsAskedOfTheServiceAndRememberedAsTypedInFull) {
    addContact("13900139001", true, false);
    screen->inputField()->setText("13700137000");
    QTest::keyClick(screen->inputField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(asked, QStringList{"13700137000"});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(typedInFull.contains("13700137000"));
    EXPECT_FALSE(screen->inputField()->isFirstResponder());
}

// The relation is derived from the two stored flags; when InBlackList is true the result is
// BlackListed whatever IsFriends holds.
TEST_F(AddFriendScreenTest, AKnownContactsProfileOpensWithItsRelationAndItsNumberShownInFull) {
    struct Case {
        QString number;
        bool isFriend;
        bool blackListed;
        int relation;
    };
    for (const Case& known : {Case{"13900139001", true, false, Navigator::Friend},
                              Case{"13900139002", false, false, Navigator::Stranger},
                              // The black list wins over a friendship.
                              Case{"13900139003", true, true, Navigator::BlackListed},
                              Case{"13900139004", false, true, Navigator::BlackListed}}) {
        addContact(known.number, known.isFriend, known.blackListed);
        // Cleared on each pass, so each expectation covers only this contact's opening.
        opened.clear();
        search(known.number);
        EXPECT_EQ(opened, QStringList{known.number + "@" + kDomain + " " +
                                      QString::number(known.relation)});
        // Opening a known contact must also save FullDisplayPhone = true for that contact's row.
        EXPECT_TRUE(storedFullDisplay(known.number)) << known.number.toStdString();
    }
    // A known number never reaches the service.
    EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
