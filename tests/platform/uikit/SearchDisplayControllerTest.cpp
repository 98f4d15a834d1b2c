/*
 * Tests searching a list screen. People serves as the table's data source and delegate, the search
 * controller's delegate, results source and results delegate, and the bar's delegate all at once.
 * It logs the callbacks into `events` so the tests can compare their order. Both tables read the
 * single `shown` list, which each filter call rewrites. ListScreen makes the bar the table's
 * header, then waits for the window to become active so that clicks and keys reach the bar.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/uikit/SearchBar.h"
#include "platform/uikit/SearchBarDelegate.h"
#include "platform/uikit/SearchDisplayController.h"
#include "platform/uikit/SearchDisplayDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "tests/support/ui/Screenshot.h"

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using uikit::IndexPath;
using uikit::SearchBar;
using uikit::SearchDisplayController;
using uikit::TableView;
using uikit::TableViewCell;

// The two names beginning with the same Chinese character let input-method text match exactly two
// rows.
const QStringList kPeople = {"Alice", "Amir", "Bao", "Bernd", "陈静", "陈伟", "Dolores", "Greta"};

// The full list, and the search results: the names containing the search text.
class People : public uikit::TableViewDataSource,
               public uikit::TableViewDelegate,
               public uikit::SearchDisplayDelegate,
               public uikit::SearchBarDelegate {
  public:
    QStringList shown = kPeople;
    QStringList events;

    int numberOfRowsInSection(TableView&, int) override { return int(shown.size()); }
    TableViewCell* cellForRow(TableView& table, const IndexPath& path) override {
        // A cell of the "person" kind is reused when one is available; otherwise a new one is made
        // with the same identifier.
        TableViewCell* cell = table.dequeueReusableCell("person");
        if (cell == nullptr) {
            cell = new TableViewCell(TableViewCell::Style::Default, "person");
        }
        cell->setText(shown.at(path.row));
        return cell;
    }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const QString& text) override {
        events << "filter " + text;
        shown.clear();
        for (const QString& name : kPeople) {
            if (name.contains(text, Qt::CaseInsensitive)) {
                shown << name;
            }
        }
        // Returning true asks the controller to reload the results table from the newly filtered
        // list.
        return true;
    }
    void searchDisplayControllerDidBeginSearch(SearchDisplayController&) override {
        events << "began";
    }
    void searchDisplayControllerDidEndSearch(SearchDisplayController&) override {
        events << "ended";
    }
    void searchBarTextDidChange(SearchBar&, const QString& text) override {
        events << "changed " + text;
    }
};

// A list screen: the table fills the window, the search bar is its header.
struct ListScreen {
    People people;
    uikit::View contents{QRectF(0, 0, 320, 480)};
    TableView* table = new TableView(QRectF(0, 0, 320, 480), TableView::Style::Plain, &contents);
    SearchBar* bar = new SearchBar();
    SearchDisplayController search{bar, &contents};

    ListScreen() {
        bar->setPlaceholder("Search");
        bar->setDelegate(&people);
        table->setTableHeaderView(bar);
        table->setDataSource(&people);
        search.setDelegate(&people);
        search.setSearchResultsDataSource(&people);
        search.setSearchResultsDelegate(&people);
        contents.show();
        contents.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&contents));
    }
};

TEST(SearchDisplayControllerTest, TypingShowsTheMatchesAndCancelRestoresTheList) {
    ListScreen screen;
    // The header bar pushes the first row down to the bar's height.
    EXPECT_EQ(screen.table->rectForRow({0, 0}).top(), SearchBar::kHeight);
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.contents, "search-list",
                                               {screen.bar, screen.table->cellForRow({0, 0})}));

    QTest::mouseClick(screen.bar->field(), Qt::LeftButton);
    ASSERT_TRUE(screen.search.isActive());
    EXPECT_TRUE(screen.bar->showsCancelButton());
    // Activating the search shows the cancel button, but the results table stays hidden until
    // there is text.
    EXPECT_FALSE(screen.search.searchResultsTableView()->isVisible());
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.contents, "search-active",
                                               {screen.bar, screen.bar->cancelButton()}));

    QTest::keyClicks(screen.bar->field(), "b");
    TableView* results = screen.search.searchResultsTableView();
    ASSERT_TRUE(results->isVisible());
    EXPECT_EQ(results->frame().top(), SearchBar::kHeight);
    // "b" matches Bao and Bernd when case is ignored, so row 1 is Bernd.
    EXPECT_EQ(results->numberOfRowsInSection(0), 2);
    EXPECT_EQ(results->cellForRow({0, 1})->text(), "Bernd");

    // The final log expects no entry for this clear made in code.
    screen.bar->field()->clear();
    // The text is committed the way an input method commits it, not as key presses, and it must
    // still reach the delegate and filter 陈静 and 陈伟.
    QInputMethodEvent committed;  // Chinese arrives from the input method
    committed.setCommitString("陈");
    QApplication::sendEvent(screen.bar->field(), &committed);
    EXPECT_EQ(results->numberOfRowsInSection(0), 2);
    EXPECT_EQ(results->cellForRow({0, 0})->text(), "陈静");
    EXPECT_TRUE(mireval::test::screenshotShows(&screen.contents, "search-results",
                                               {results, results->cellForRow({0, 0})}));

    // Cancel ends the search, hides the results, empties the text and hides the button, giving one
    // began/ended pair in the log.
    QTest::mouseClick(screen.bar->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.search.isActive());
    EXPECT_FALSE(results->isVisible());
    EXPECT_TRUE(screen.bar->text().isEmpty());
    EXPECT_FALSE(screen.bar->showsCancelButton());
    EXPECT_EQ(screen.people.events,
              QStringList({"began", "changed b", "filter b", "changed 陈", "filter 陈", "ended"}));
}

// The bar builds its line edit when first touched: until then it draws the same field itself.
TEST(SearchDisplayControllerTest, TheBarsFieldIsBuiltOnFirstTouchAndLooksTheSameBefore) {
    ListScreen screen;
    // No line edit exists before the bar is first touched.
    ASSERT_EQ(screen.bar->findChild<QLineEdit*>(), nullptr);
    const QImage drawn = screen.bar->grab().toImage();
    screen.bar->field();
    // Lets pending layout and painting finish before the second grab is compared pixel by pixel.
    QApplication::processEvents();
    EXPECT_EQ(screen.bar->grab().toImage(), drawn) << "building the field moved a pixel";
    EXPECT_FALSE(screen.search.isActive());
    // Building the field by itself neither starts a search nor calls the delegate.
    EXPECT_TRUE(screen.people.events.isEmpty());
}

TEST(SearchDisplayControllerTest, AClickOrATabIntoTheBarGivesItsNewFieldTheKeys) {
    const struct {
        const char* how;
        std::function<void(SearchBar&)> enter;
    } ways[] = {
        {"click",
         [](SearchBar& bar) {
             // Clicks the bar itself, because calling field() would build the line edit before the
             // test does.
             QTest::mouseClick(&bar, Qt::LeftButton, {}, {60, 22});
         }},
        {"tab", [](SearchBar& bar) { bar.setFocus(Qt::TabFocusReason); }},
    };
    for (const auto& way : ways) {
        // A fresh screen for each way, so the field is always unbuilt when the way starts.
        ListScreen screen;
        way.enter(*screen.bar);
        ASSERT_NE(screen.bar->findChild<QLineEdit*>(), nullptr) << way.how;
        EXPECT_TRUE(screen.bar->isFirstResponder()) << way.how;
        EXPECT_TRUE(screen.search.isActive()) << way.how;
        // The keys go to whichever widget has focus, which proves the new field took it.
        QTest::keyClicks(QApplication::focusWidget(), "b");
        EXPECT_EQ(screen.bar->text(), "b") << way.how;
        EXPECT_EQ(screen.people.events, QStringList({"began", "changed b", "filter b"})) << way.how;
    }
}

TEST(SearchDisplayControllerTest, TheClearButtonEmptiesTheFieldAndTellsTheDelegate) {
    ListScreen screen;
    QTest::mouseClick(screen.bar->field(), Qt::LeftButton);
    QTest::keyClicks(screen.bar->field(), "am");
    QToolButton* clear = nullptr;
    // The line edit's clear button is found through its action's object name; it should appear
    // once the field holds text.
    for (auto* button : screen.bar->field()->findChildren<QToolButton*>()) {
        if (button->defaultAction() != nullptr &&
            button->defaultAction()->objectName() == "_q_qlineeditclearaction")
            clear = button;
    }
    ASSERT_NE(clear, nullptr) << "a field with text offers to clear it";
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(screen.bar->text().isEmpty());
    EXPECT_TRUE(screen.search.isActive());
    // mid(1) drops "began". Clearing logs "changed " with empty text but no filter entry, and the
    // search stays active.
    EXPECT_EQ(screen.people.events.mid(1),
              QStringList({"changed a", "filter a", "changed am", "filter am", "changed "}));
}

TEST(SearchDisplayControllerTest, ATapOnTheDimmedListEndsTheSearch) {
    ListScreen screen;
    QTest::mouseClick(screen.bar->field(), Qt::LeftButton);
    ASSERT_TRUE(screen.search.isActive());

    // QTest hands clicks to the widget named, so name the one under the pointer.
    QWidget* underPointer = screen.contents.childAt(160, 300);
    ASSERT_NE(underPointer, nullptr);
    QTest::mouseClick(underPointer, Qt::LeftButton, {},
                      underPointer->mapFrom(&screen.contents, QPoint(160, 300)));

    EXPECT_FALSE(screen.search.isActive());
    // The tap also takes first-responder status away from the bar.
    EXPECT_FALSE(screen.bar->isFirstResponder());
}

}  // namespace
