// The call tab's dial pad in a window offscreen over a fresh database: typing, calling,
// redialling, deleting and opening a number's profile. Screenshots in screenshots/dial-pad-*.png.
#include <gtest/gtest.h>

#include <QSet>
#include <QTest>

#include "Classes/Calls/DialPadView.h"
#include "Classes/Calls/MirCallViewController.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/ContactsWriter.h"
#include "Classes/Store/DBManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/window/WindowDriver.h"

namespace {

// The user's own number; the add key refuses it with an alert and sends no query.
const QString kOwn = QStringLiteral("13900000001");
const QString kDomain = QStringLiteral("mireval.test");

// Each test gets its own store folder and a call screen whose links record queries, profile
// openings and calls in lists instead of reaching a service.
class DialPadTest : public testing::Test {
  protected:
    void SetUp() override {
        // The counter keeps folder names unique even when the same test name runs more than once
        // in a process.
        static int stores = 0;
        DBManager::sharedDBManager().setStoreFolder(foundation::DocumentsFolder::pathFor(
            QString("dial-pad-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        db().resetDBManager();
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        links.self = kOwn;
        links.server = kDomain;
        // The recorded number is what the add key would look up on the service; tests compare this
        // list.
        links.onQueryUserIsRegist = [this](const QString& number, int) { queried << number; };
        links.onShowFriendInfo = [this](uikit::NavigationController*, const QString& jid,
                                        int relation) {
            profiles << QString("%1 %2").arg(jid).arg(relation);
        };
        links.onCall = [this](const QString& peer) { calls << peer; };
        screen =
            new MirCallViewController(AddFriendServices{db(), writer, typedInFull, links, links});
        screen->showInHost(&window);
        window.show();
    }
    void TearDown() override {
        // The screen is deleted before the store is reset and its folder cleared.
        delete screen;
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // Presses the keys of `keys` ('*' and '#' as themselves, 'A' add, 'C' call, 'D' delete).
    void press(const QString& keys) {
        for (const QChar key : keys) {
            // Digits 1 to 9 use their own value as the tag, but '0' is remapped to
            // DialPadView::Zero below.
            int tag = key.isDigit() ? key.digitValue() : 0;
            if (key == '0')
                tag = DialPadView::Zero;
            else if (key == '*')
                tag = DialPadView::Star;
            else if (key == '#')
                tag = DialPadView::Hash;
            else if (key == 'A')
                tag = DialPadView::AddKey;
            else if (key == 'C')
                tag = DialPadView::CallKey;
            else if (key == 'D')
                tag = DialPadView::DeleteKey;
            auto* button = screen->view()->findChild<uikit::Button*>(QString("dialKey%1").arg(tag));
            // A missing key ends only this helper through the failed assertion, so the test goes
            // on and the later checks fail too.
            ASSERT_NE(button, nullptr) << key.toLatin1();
            // Clicking at the button's centre goes through Qt's real mouse path, as a user's tap
            // would.
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
    }
    QString shown() const {
        return screen->view()->findChild<uikit::Label*>("dialNumberLabel")->text();
    }

    ContactsWriter writer{DBManager::sharedDBManager()};
    QSet<QString> typedInFull;
    mireval::test::ScreenLinks links;
    QStringList queried;
    QStringList profiles;
    QStringList calls;
    uikit::Window window;
    MirCallViewController* screen = nullptr;
};

TEST_F(DialPadTest, TypedKeysShowAndCallTheNumberThroughTheService) {
    press("139*#0");
    EXPECT_EQ(shown(), "139*#0");
    // Each delete drops the last character: "139*#0" becomes "139*".
    press("DD");
    EXPECT_EQ(shown(), "139*");
    EXPECT_TRUE(
        mireval::test::screenshotShows(&window, "dial-pad-typed",
                                       {screen->view()->findChild<uikit::Label*>("dialNumberLabel"),
                                        screen->view()->findChild<uikit::Button*>("dialKey14")}));
    // The first delete removes '*', leaving "139", and eight zeros make the 11 digits 13900000000;
    // the call key then sends it and clears the display.
    press("D00000000C");
    EXPECT_EQ(calls, QStringList{"13900000000@mireval.test/mv"});
    EXPECT_EQ(shown(), "");
    // Call with nothing typed brings the last number back; a second press calls it.
    press("C");
    EXPECT_EQ(shown(), "13900000000");
    press("C");
    EXPECT_EQ(calls.size(), 2);
    // Delete with nothing typed changes nothing.
    press("D");
    EXPECT_EQ(shown(), "");
    // The remembered number survives the delete, which is what the empty call key restores.
    EXPECT_EQ(screen->tmpCallingNumbers(), "13900000000");
}

TEST_F(DialPadTest, TheAddKeyOpensAKnownContactAsksAboutAnotherAndRefusesTheOwnNumber) {
    press("A");
    EXPECT_EQ(screen->alert(), nullptr) << "nothing typed, nothing done";
    press(kOwn + "A");
    ASSERT_NE(screen->alert(), nullptr);
    EXPECT_EQ(screen->alert()->message(), foundation::localized("AlertMsg_DialogueWithSelf"));
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "dial-pad-own-number", {screen->alert()}));
    // Dismissing clears the alert later rather than at once, so the test waits for it.
    screen->alert()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->alert() == nullptr; }));
    EXPECT_TRUE(queried.isEmpty());

    // Eleven deletes clear the 11-digit own number, and an unknown number is queried.
    press("DDDDDDDDDDD13900000002A");
    EXPECT_EQ(queried, QStringList{"13900000002"});

    // A stored friend with this number makes the add key open its profile with relation 1 instead
    // of querying.
    auto contact = db().insertNewRecodeToTable(
        ContactsTable::EntityName,
        {{"PhoneNumber", "13900000003"}, {"UserJid", "13900000003@mireval.test"}});
    std::static_pointer_cast<ContactsTable>(contact)->setIsFriends(true);
    ASSERT_TRUE(db().objectContext()->save(nullptr));
    press("DDDDDDDDDDD13900000003A");
    EXPECT_EQ(profiles, QStringList{"13900000003@mireval.test 1"});
    // Opening the profile marks the contact to show its phone in full.
    EXPECT_TRUE(std::static_pointer_cast<ContactsTable>(contact)->FullDisplayPhone());
}

}  // namespace
