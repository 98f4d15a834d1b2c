// The call tab's history in a window offscreen over a fresh database: newest first, all or only
// the missed calls, deletion, calling a row back, and rows the call screens add while it shows.
// Screenshots in screenshots/call-history-*.png.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include "Classes/Calls/CallHistoryViewController.h"
#include "Classes/Calls/RecentCallCell.h"
#include "Classes/Store/CallHistoryWriter.h"
#include "Classes/Store/DBManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "tests/support/ScreenLinks.h"
#include "tests/support/ui/Screenshot.h"
#include "tests/support/window/WindowDriver.h"

namespace {

// Fixed start time for the seeded calls. Every expected detail text is this time or an offset from
// it, so the placed call one hour later sorts above the missed call.
const QDateTime kMorning(QDate(2026, 3, 4), QTime(8, 9, 10));

// Each test gets a store folder of its own and a history seeded with two calls: an unnamed missed
// call at kMorning and a connected placed call an hour later. show() builds the screen only after
// that seed exists.
class CallHistoryTest : public testing::Test {
  protected:
    void SetUp() override {
        // Counts across SetUp calls so that each run gets a new folder, even when the same test
        // name runs more than once in one process.
        static int stores = 0;
        DBManager::sharedDBManager().setStoreFolder(foundation::DocumentsFolder::pathFor(
            QString("call-history-%1-%2")
                .arg(testing::UnitTest::GetInstance()->current_test_info()->name())
                .arg(++stores)));
        // The reset comes after setStoreFolder, so it acts on this test's folder rather than the
        // previous one.
        db().resetDBManager();
        // The direction pictures compared in the row test are looked up by name under this
        // resource path.
        foundation::Bundle::mainBundle().setResourcePath(MIREVAL_BINARY_DIR "/resources");
        // A missed call with no name, a placed call to a named contact whose picture is gone.
        ASSERT_TRUE(history.recordMissedCall("13900000001", kMorning));
        // iconURL names no existing file, so the row has to do without a picture; the title then
        // shows the contact name instead of the number, as the first expected row shows.
        CallHistoryWriter::Call placed;
        placed.phoneNumber = "13900000002";
        placed.contactName = "小明";
        placed.iconURL = "/nowhere/picture.png";
        placed.status = CallHistoryWriter::Connected;
        placed.startTime = kMorning.addSecs(3600);
        ASSERT_TRUE(history.recordCall(placed));
    }
    // navigation is null when a test never called show(), and deleting null does nothing; clearing
    // the folder afterwards leaves no test's store selected.
    void TearDown() override {
        delete navigation;
        db().resetDBManager();
        DBManager::sharedDBManager().setStoreFolder({});
    }
    static DBManager& db() { return DBManager::sharedDBManager(); }

    // The links object fills both link roles of the screen and records each called-back peer in
    // calls, which the callback test checks.
    CallHistoryViewController* show() {
        links.server = QStringLiteral("mireval.test");
        links.onCall = [this](const QString& peer) { calls << peer; };
        screen = new CallHistoryViewController(CallHistoryServices{db(), history, links, links});
        navigation = new uikit::NavigationController(screen);
        navigation->showInHost(&window);
        window.show();
        return screen;
    }
    // Each row on screen: "title|detail", top to bottom.
    QStringList rows() const {
        QStringList shown;
        uikit::TableView* table = screen->tableView();
        for (int section = 0; section < table->numberOfSections(); ++section) {
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
                // A cell the table has not built comes back null and is listed as a placeholder,
                // so the comparison fails with a readable row list instead of a crash.
                auto* cell = qobject_cast<RecentCallCell*>(table->cellForRow({section, row}));
                shown << (cell == nullptr
                              ? QStringLiteral("<off screen>")
                              : cell->textLabel()->text() + "|" + cell->detailTextLabel()->text());
            }
        }
        return shown;
    }

    // Writes through the same shared manager the screen reads, which is how a call recorded after
    // show() reaches the visible list.
    CallHistoryWriter history{DBManager::sharedDBManager()};
    mireval::test::ScreenLinks links;
    QStringList calls;
    uikit::Window window;
    uikit::NavigationController* navigation = nullptr;
    CallHistoryViewController* screen = nullptr;
};

TEST_F(CallHistoryTest, ShowsEveryCallNewestFirstOrOnlyTheMissedOnes) {
    show();
    // Newest first: the placed call, an hour after kMorning, shows its contact name, and the
    // nameless missed call shows its number.
    EXPECT_EQ(rows(), (QStringList{"小明|26/03/04 09:09:10", "13900000001|26/03/04 08:09:10"}));
    auto* missed = qobject_cast<RecentCallCell*>(screen->tableView()->cellForRow({1, 0}));
    ASSERT_NE(missed, nullptr);
    // The missed call is marked by a red detail text.
    EXPECT_EQ(missed->detailTextLabel()->textColor(), QColor(Qt::red));
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-history-all",
                                               {missed, screen->segmentedControl()}));

    // The missed segment leaves only the missed call, and the all segment brings both rows back.
    screen->selectButton(CallHistoryViewController::MissedCalls);
    EXPECT_EQ(rows(), QStringList{"13900000001|26/03/04 08:09:10"});
    screen->selectButton(CallHistoryViewController::AllCalls);
    EXPECT_EQ(rows().size(), 2);
}

// Each row shows the call's direction as its picture and how long it lasted, whole inside the
// row; the missed-calls segment names them as missed.
TEST_F(CallHistoryTest, RowsShowDirectionAndDurationWithinTheRow) {
    // A third, outgoing call two hours after kMorning becomes the newest, section 0. Its 65.4 s
    // shows as 1:05, so the fraction of a second is dropped.
    CallHistoryWriter::Call placed;
    placed.phoneNumber = "13900000003";
    placed.status = CallHistoryWriter::Outgoing;
    placed.startTime = kMorning.addSecs(7200);
    placed.callDuration = 65.4;
    ASSERT_TRUE(history.recordCall(placed));
    show();
    EXPECT_EQ(screen->segmentedControl()->titleForSegment(1), QStringLiteral("未接来电"));
    // The sections run newest first: outgoing, the connected placed call, then the missed call.
    // Only marks with a title get the text-width check.
    const struct {
        int section;
        const char* mark;
        QString title;
    } rowsShown[] = {
        {0, "record_outcall_ico.png", "1:05"},
        {1, "record_incall_receive_ico.png", ""},
        {2, "record_incall_miss_ico.png", "未接"},
    };
    for (const auto& row : rowsShown) {
        SCOPED_TRACE(row.mark);
        auto* cell =
            qobject_cast<RecentCallCell*>(screen->tableView()->cellForRow({row.section, 0}));
        ASSERT_NE(cell, nullptr);
        uikit::Button* mark = cell->contactsStatus();
        EXPECT_EQ(mark->currentTitle(), row.title);
        EXPECT_EQ(mark->currentBackgroundImage().qImage(), uikit::Image::named(row.mark).qImage());
        // The mark's rectangle in cell coordinates must lie wholly inside the cell and begin at or
        // to the right of the title label's right edge.
        const QRect onCell(mark->mapTo(cell, QPoint(0, 0)), mark->size());
        EXPECT_TRUE(cell->rect().contains(onCell)) << "the mark is cut at the row's edge";
        EXPECT_LE(cell->textLabel()->mapTo(cell, QPoint(cell->textLabel()->width(), 0)).x(),
                  onCell.left())
            << "the name runs under the mark";
        if (!row.title.isEmpty()) {
            const QFontMetricsF metrics(mark->titleLabel()->font());
            EXPECT_LE(metrics.horizontalAdvance(row.title), mark->titleLabel()->frame().width());
        }
    }
    EXPECT_TRUE(mireval::test::screenshotShows(&window, "call-history-direction-duration",
                                               {screen->tableView()->cellForRow({0, 0})}));
    // 3725 s is 1 h 2 min 5 s, so an hour field is put in front once a call reaches an hour.
    EXPECT_EQ(RecentCallCell::durationText(3725), "1:02:05");
}

TEST_F(CallHistoryTest, ARowIsCalledBackDeletedAndNewCallsShowAtOnce) {
    show();
    // Selecting the missed row calls its number back through links.onCall, with the server and /mv
    // appended.
    screen->didSelectRow(*screen->tableView(), {1, 0});
    EXPECT_EQ(calls, QStringList{"13900000001@mireval.test/mv"});

    // Deleting the only row of a section takes the section away.
    screen->commitEditingStyle(*screen->tableView(), uikit::CellEditingStyle::Delete, {0, 0});
    // Section 0 held the placed call, so after the deletion only the missed call's section is
    // left.
    EXPECT_EQ(screen->tableView()->numberOfSections(), 1);
    EXPECT_EQ(rows(), QStringList{"13900000001|26/03/04 08:09:10"});

    // A missed call recorded a day later shows on top with no reload asked by the test.
    ASSERT_TRUE(history.recordMissedCall("13900000009", kMorning.addDays(1)));
    EXPECT_EQ(rows(),
              (QStringList{"13900000009|26/03/05 08:09:10", "13900000001|26/03/04 08:09:10"}));
}

}  // namespace
