// The black list in the whole program's window against the local service: a number typed into
// it is black-listed by the service, whose new list the window then shows; that user's texts
// are withheld until the row is swiped off the list.
#include <gtest/gtest.h>

#include "Classes/App/MirevalAppDelegate.h"
#include "Classes/Friends/BlackListViewController.h"
#include "Classes/Store/DBManager.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/TableView.h"
#include "tests/support/window/DatabaseRows.h"
#include "platform/uikit/TableViewCell.h"
#include <QTest>
#include "tests/support/window/WindowAndPeerTest.h"

namespace {

const QString kOwnPhone = QStringLiteral("13800138051");
const QString kPeerPhone = QStringLiteral("13800138052");
const QString kPassword = QStringLiteral("secret-black-list");

class BlackListService : public mireval::test::WindowAndPeerTest {
  protected:
    QStringList receivedTexts() const {
        return mireval::test::readRows(
            DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite",
            "SELECT MessageText FROM MessageTabel WHERE MessageType = 0 ORDER BY Z_PK");
    }
    void peerSays(const char* text) {
        ASSERT_EQ(peer.client.SendChatText(service.jid(kOwnPhone.toStdString()).c_str(), text), 0);
    }
};

TEST_F(BlackListService, ATypedNumberIsWithheldUntilItIsSwipedOffTheList) {
    logInBoth(kOwnPhone, kPeerPhone, kPassword);
    if (HasFatalFailure())
        return;
    peerSays("before");
    ASSERT_TRUE(waitFor([&] { return receivedTexts() == QStringList{"before"}; }))
        << receivedTexts().join('\n').toStdString();

    BlackListViewController* screen = app.hub().navigator().showBlackList(nullptr);
    ASSERT_NE(screen, nullptr);
    screen->searchBar()->setText(kPeerPhone);
    screen->searchBarCancelButtonClicked(*screen->searchBar());
    // The row shows once the service's new list is stored.
    ASSERT_TRUE(waitFor([&] { return screen->blackListArray().size() == 1; })) << service.log();
    EXPECT_TRUE(app.screenshot("black-list-from-the-service"));

    // The peer's next text never reaches the window: its core reports it failed.
    peerSays("blocked");
    ASSERT_TRUE(waitFor([&] { return !peer.messages.Find("failed").empty(); })) << service.log();
    EXPECT_EQ(receivedTexts(), QStringList{"before"});

    // Off the list again by a swipe and the row's delete button, in the window's language: the
    // row goes from the screen at once, and texts arrive again.
    uikit::TableView* table = screen->tableView();
    uikit::TableViewCell* row = table->cellForRow({0, 0});
    ASSERT_NE(row, nullptr);
    const int y = row->mapTo(table, row->rect().center()).y();
    QTest::mousePress(table, Qt::LeftButton, {}, QPoint(250, y));
    QTest::mouseMove(table, QPoint(200, y));
    QTest::mouseMove(table, QPoint(120, y + 2));
    QTest::mouseRelease(table, Qt::LeftButton, {}, QPoint(120, y + 2));
    ASSERT_EQ(table->rowShowingDeleteConfirmation(), (uikit::IndexPath{0, 0}));
    EXPECT_EQ(row->deleteConfirmationTitle(), "删除");
    EXPECT_TRUE(app.screenshot("black-list-swiped"));
    QTest::mouseClick(table, Qt::LeftButton, {},
                      row->mapTo(table, row->deleteButtonRect().center().toPoint()));
    EXPECT_TRUE(screen->blackListArray().empty());
    ASSERT_TRUE(waitFor([&] {
        return mireval::test::readRows(
                   DBManager::sharedDBManager().storeFolder() + "/mireval.sqlite",
                   "SELECT InBlackList FROM ContactsTable WHERE PhoneNumber = '" + kPeerPhone +
                       "'") == QStringList{"0"};
    }));
    peerSays("after");
    ASSERT_TRUE(waitFor([&] { return receivedTexts().contains("after"); })) << service.log();
    EXPECT_FALSE(receivedTexts().contains("blocked"));
}

}  // namespace
