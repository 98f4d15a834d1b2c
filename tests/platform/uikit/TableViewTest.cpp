/*
 * Tests a table view that builds rows from a data source and delegate, covering cell reuse across
 * scrolling and reloads, row heights, selection, swipe and editing deletion, sections with an
 * index bar and sticky headers, cell styles, section spacing, and how backgrounds are painted
 * under rows. The Rows fixture keeps sections of strings and serves as both data source and
 * delegate. It records the cells it had to make, the delete requests and the selections, so tests
 * can check them after driving the table. numberedRows and alphabeticalSections fill it, and
 * showOnScreen wires it to a table and waits for the window. Most pixel and click positions come
 * from the 44-point default row height.
 */
#include <gtest/gtest.h>

#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TableViewIndexBar.h"
#include "tests/support/ui/Screenshot.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using uikit::IndexPath;
using uikit::TableView;
using uikit::TableViewCell;

// Rows of text in titled sections; counts the cells it had to make.
class Rows : public uikit::TableViewDataSource, public uikit::TableViewDelegate {
  public:
    // One section: the header title and the texts of its rows, indexed by the row of an IndexPath.
    struct Section {
        QString title;
        QStringList rows;
    };

    // The model the table reads. Tests edit it directly and then call reloadData, reloadRows or
    // deleteRows.
    std::vector<Section> sections;
    QStringList indexTitles;
    // The answer canEditRow gives for every row.
    bool editable = false;
    // Counts only the cells made because the reuse pool had none, so an upper bound on it shows
    // that cells were reused.
    int cellsMade = 0;
    // Every path handed to commitEditingStyle, in order.
    std::vector<IndexPath> deleteRequests;
    std::vector<IndexPath> selections;
    // The height heightForRow returns for row 0 of each section. While it is -1, the tests expect
    // row 0 to get the same 44 points as any other row.
    double tallRowHeight = -1;
    // When true, heightForRow takes a cell through cellForRow only to measure it. This draws from
    // the pool outside layout, which the reload test uses to check that this does not change which
    // cells are shown.
    bool measuresWithCells = false;
    // Set only on newly made cells; a reused cell is one of those and keeps its colour.
    bool opaqueCells = false;  // cells with an opaque background colour

    int numberOfSections(TableView&) override { return int(sections.size()); }
    int numberOfRowsInSection(TableView&, int section) override {
        return int(sections[size_t(section)].rows.size());
    }
    // Asks the pool for a "row" cell and makes and counts a new one only when the pool returns
    // null.
    TableViewCell* cellForRow(TableView& table, const IndexPath& path) override {
        TableViewCell* cell = table.dequeueReusableCell("row");
        if (cell == nullptr) {
            ++cellsMade;
            cell = new TableViewCell(TableViewCell::Style::Default, "row");
            if (opaqueCells)
                cell->setBackgroundColor(Qt::white);
        }
        // Set on fresh and reused cells alike, so a reused cell never keeps the text of the row it
        // showed before.
        cell->setText(sections[size_t(path.section)].rows.at(path.row));
        return cell;
    }
    QString titleForHeaderInSection(TableView&, int section) override {
        return sections[size_t(section)].title;
    }
    QStringList sectionIndexTitles(TableView&) override { return indexTitles; }
    bool canEditRow(TableView&, const IndexPath&) override { return editable; }
    // Removes the row from the model before calling deleteRows. That way numberOfRowsInSection
    // already reports the smaller count when the table is told of the deletion.
    void commitEditingStyle(TableView& table, uikit::CellEditingStyle,
                            const IndexPath& path) override {
        deleteRequests.push_back(path);
        sections[size_t(path.section)].rows.removeAt(path.row);
        table.deleteRows({path});
    }
    // With tallRowHeight 100, row 0 answers 100 and every other row answers -1. The heights test
    // expects these as 100 and 44 points.
    double heightForRow(TableView& table, const IndexPath& path) override {
        if (measuresWithCells)
            cellForRow(table, path);  // a cell made or taken from the pool only to be measured
        return path.row == 0 ? tallRowHeight : -1;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { selections.push_back(path); }
};

// One untitled section holding "Row 0" to "Row count-1".
Rows numberedRows(int count) {
    Rows rows;
    rows.sections.push_back({});
    for (int i = 0; i < count; ++i) {
        rows.sections[0].rows.append(QStringLiteral("Row %1").arg(i));
    }
    return rows;
}

// findChildren searches recursively, so this counts every cell the table owns, including hidden
// and pooled ones, not only the visible cells.
int cellsAlive(const TableView& table) {
    return int(table.findChildren<TableViewCell*>().size());
}

// Feeds the table from `rows` and shows it; false when no window appeared.
bool showOnScreen(TableView& table, Rows& rows) {
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.show();
    // Returns whether the window was exposed within QTest's default timeout.
    return QTest::qWaitForWindowExposed(&table);
}

// 480 / 44 is about 10.9, so eleven rows show and eleven cells exist, with no spare cells made.
TEST(TableViewTest, TenThousandRowsKeepOnlyTheVisibleCellsAndScrollToTheLast) {
    Rows rows = numberedRows(10000);
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));

    // 480 / 44: eleven rows, the last one cut.
    EXPECT_EQ(table.indexPathsForVisibleRows().size(), 11);
    EXPECT_EQ(cellsAlive(table), 11);

    // Aligning the last row's bottom (10000 * 44 = 440000) with the view's bottom gives an offset
    // of 440000 - 480 = 439520.
    table.scrollToRow({0, 9999}, TableView::ScrollPosition::Bottom, false);
    EXPECT_DOUBLE_EQ(table.contentOffset().y(), 10000 * 44 - 480);
    ASSERT_NE(table.cellForRow({0, 9999}), nullptr);
    EXPECT_EQ(table.cellForRow({0, 9999})->text(), "Row 9999");
    EXPECT_TRUE(table.cellForRow({0, 9999})->isVisible());
    // Row 0 is far off screen, so it has no cell.
    EXPECT_EQ(table.cellForRow({0, 0}), nullptr);
    EXPECT_LE(cellsAlive(table), 12);

    // Scrolling through a stretch reuses the same few cells.
    for (int step = 0; step < 100; ++step) {
        // Offsets run from 0 to 99 * 37 = 3663. Each step is shorter than a row, and a view cut at
        // both ends shows at most twelve rows at once.
        table.setContentOffset(QPointF(0, step * 37.0));
    }
    EXPECT_LE(rows.cellsMade, 12);
    EXPECT_LE(cellsAlive(table), 12);
    // Every visible cell must show its own row's text and sit at that row's rectangle, so a reused
    // cell cannot keep an old position or text.
    for (TableViewCell* cell : table.visibleCells()) {
        auto path = table.indexPathForCell(cell);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(cell->text(), QStringLiteral("Row %1").arg(path->row));
        EXPECT_EQ(cell->frame(), table.rectForRow(*path));
    }
}

// A reload hands the cells on screen out again: whatever it needs is shown with its new row,
// whatever is left over is hidden, however the row count changed.
TEST(TableViewTest, AReloadShowsExactlyTheCellsOfTheRowsOnScreen) {
    Rows rows = numberedRows(20);
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));
    // Reads visible cells among all children, so a leftover cell that was not hidden would show up
    // here. Sorting makes the comparison order-free.
    const auto shownCells = [&] {
        QStringList texts;
        for (TableViewCell* cell : table.findChildren<TableViewCell*>()) {
            if (cell->isVisible())
                texts << cell->text();
        }
        texts.sort();
        return texts;
    };
    // Makes "prefix 0" to "prefix count-1", sorted as strings, so "x 10" comes before "x 2".
    const auto expected = [](int count, const QString& prefix) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << QStringLiteral("%1 %2").arg(prefix).arg(i);
        texts.sort();
        return texts;
    };
    struct Case {
        const char* what;
        int count;
        bool measuresWithCells = false;
    };
    for (const Case& c :
         {Case{"the same rows again", 20}, Case{"fewer rows than fit", 3}, Case{"none", 0},
          Case{"more again", 15}, Case{"heights measured on cells from the pool", 15, true}}) {
        SCOPED_TRACE(c.what);
        rows.measuresWithCells = c.measuresWithCells;
        rows.sections[0].rows = expected(c.count, c.what);
        // Re-sorts the rows by their trailing number so that row i holds "what i". The string
        // order from expected would misplace rows from 10 up.
        std::sort(rows.sections[0].rows.begin(), rows.sections[0].rows.end(),
                  [](const QString& a, const QString& b) {
                      return a.section(' ', -1).toInt() < b.section(' ', -1).toInt();
                  });
        table.reloadData();
        // At most eleven rows fit in 480 points. With 0 rows none are shown, and with 3 rows only
        // three are.
        EXPECT_EQ(shownCells(), expected(std::min(c.count, 11), c.what));
        for (TableViewCell* cell : table.visibleCells()) {
            const auto path = table.indexPathForCell(cell);
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(cell->text(), rows.sections[0].rows.at(path->row));
            EXPECT_EQ(cell->frame(), table.rectForRow(*path));
        }
    }
    // The bound allows twelve cells for the first fill plus fifteen more over all the reloads.
    EXPECT_LE(rows.cellsMade, 12 + 15) << "the same cells serve every reload";
}

// A reload gives each row still on screen the cell that showed it, so no cell jumps to another
// row; rows that come or go take and leave cells, and the screen shows every row's new text as a
// complete repaint draws it.
TEST(TableViewTest, AReloadKeepsEachRowOnScreenInTheCellThatShowedIt) {
    Rows rows = numberedRows(30);
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));
    // At offset 100 the rows showing are 2 (100 / 44 ≈ 2.27) through 13 (580 / 44 ≈ 13.18).
    table.setContentOffset(QPointF(0, 100));
    const auto cellsByRow = [&] {
        std::map<int, TableViewCell*> cells;
        for (TableViewCell* cell : table.visibleCells())
            cells[table.indexPathForCell(cell)->row] = cell;
        return cells;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto before = cellsByRow();
        for (QString& text : rows.sections[0].rows)
            text += QStringLiteral(" again");
        table.reloadData();
        // Every row still on screen must keep the identical cell pointer it had before the reload.
        EXPECT_EQ(cellsByRow(), before);
        EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&table, "table-reload-same-rows"));
    }
    // Dropping the first row and appending one shifts every text up by a row. Each visible cell is
    // then checked against the model's text for the row it now shows.
    rows.sections[0].rows.removeFirst();
    rows.sections[0].rows.append(QStringLiteral("new last"));
    table.reloadData();
    for (const auto& [row, cell] : cellsByRow())
        EXPECT_EQ(cell->text(), rows.sections[0].rows.at(row));
    EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&table, "table-reload-shifted-rows"));
}

TEST(TableViewTest, HeightsComeFromTheDelegateAndRowReloadsAskAgain) {
    Rows rows = numberedRows(20);
    rows.tallRowHeight = 100;
    TableView table(QRectF(0, 0, 320, 480));
    table.setDataSource(&rows);
    table.setDelegate(&rows);

    // No window is shown here; these rectangles come from the delegate's heights alone. 100 + 19 *
    // 44 = 936.
    EXPECT_EQ(table.rectForRow({0, 0}), QRectF(0, 0, 320, 100));
    EXPECT_EQ(table.rectForRow({0, 1}), QRectF(0, 100, 320, 44));
    EXPECT_DOUBLE_EQ(table.contentSize().height(), 100 + 19 * 44);

    rows.tallRowHeight = 60;
    rows.sections[0].rows[0] = "Changed";
    // Only row 0 is reloaded, yet row 1 is expected to move up to the new 60-point height.
    table.reloadRows({{0, 0}});
    EXPECT_EQ(table.cellForRow({0, 0})->text(), "Changed");
    EXPECT_EQ(table.cellForRow({0, 1})->frame(), QRectF(0, 60, 320, 44));
}

TEST(TableViewTest, TappingARowSelectsIt) {
    Rows rows = numberedRows(30);
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));

    // Through the window, as a user's click: it lands on the cell and reaches the table.
    QTest::mouseClick(table.windowHandle(), Qt::LeftButton, {}, QPoint(100, 44 * 2 + 20));

    ASSERT_EQ(rows.selections.size(), 1u);
    EXPECT_EQ(rows.selections[0], (IndexPath{0, 2}));
    EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(table.cellForRow({0, 2})->isSelected());
}

TEST(TableViewTest, SwipeToDeleteAsksTheDataSource) {
    Rows rows = numberedRows(5);
    rows.editable = true;
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));

    // y = 66 lies in row 1 (44 to 88). The drag below moves 130 points left with 2 points of
    // vertical drift.
    int y = 44 + 22;  // row 1
    QTest::mousePress(&table, Qt::LeftButton, {}, QPoint(250, y));
    QTest::mouseMove(&table, QPoint(200, y));
    QTest::mouseMove(&table, QPoint(120, y + 2));
    QTest::mouseRelease(&table, Qt::LeftButton, {}, QPoint(120, y + 2));
    // A swipe only reveals the delete button; it neither commits nor selects.
    ASSERT_EQ(table.rowShowingDeleteConfirmation(), (IndexPath{0, 1}));
    EXPECT_TRUE(rows.deleteRequests.empty());
    EXPECT_TRUE(rows.selections.empty());
    EXPECT_TRUE(mireval::test::screenshotShows(&table, "table-swipe-to-delete",
                                               {table.cellForRow({0, 1})}));

    QRectF button = table.cellForRow({0, 1})->deleteButtonRect();
    QPoint onButton = table.cellForRow({0, 1})->mapTo(&table, button.center().toPoint());
    QTest::mouseClick(&table, Qt::LeftButton, {}, onButton);

    ASSERT_EQ(rows.deleteRequests.size(), 1u);
    EXPECT_EQ(rows.deleteRequests[0], (IndexPath{0, 1}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 4);
    // Row 1 now shows what was "Row 2", so the deleted row's cell position was filled by the next
    // row.
    EXPECT_EQ(table.cellForRow({0, 1})->text(), "Row 2");
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
}

TEST(TableViewTest, RowsTheDataSourceCannotEditNeverShowDelete) {
    Rows rows = numberedRows(5);
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));

    // The same leftward swipe, then editing mode, on rows where canEditRow is false.
    QTest::mousePress(&table, Qt::LeftButton, {}, QPoint(250, 20));
    QTest::mouseMove(&table, QPoint(120, 20));
    QTest::mouseRelease(&table, Qt::LeftButton, {}, QPoint(120, 20));
    table.setEditing(true);

    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
    EXPECT_FALSE(table.cellForRow({0, 0})->isEditing());
}

TEST(TableViewTest, EditingModeDeletesThroughTheRowsControl) {
    Rows rows = numberedRows(3);
    rows.editable = true;
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));

    table.setEditing(true);
    ASSERT_TRUE(table.cellForRow({0, 2})->isEditing());
    // x = 16 near the left edge of row 2 (y 110) is where the test expects the editing control.
    // The first click only reveals the delete button; the second click, on that button, commits.
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(16, 2 * 44 + 22));
    ASSERT_EQ(table.rowShowingDeleteConfirmation(), (IndexPath{0, 2}));
    QPoint onButton = table.cellForRow({0, 2})->mapTo(
        &table, table.cellForRow({0, 2})->deleteButtonRect().center().toPoint());
    QTest::mouseClick(&table, Qt::LeftButton, {}, onButton);

    ASSERT_EQ(rows.deleteRequests.size(), 1u);
    EXPECT_EQ(rows.deleteRequests[0], (IndexPath{0, 2}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
}

// Seven sections A to G, each with an index title equal to its header title.
Rows alphabeticalSections() {
    Rows rows;
    const QList<QPair<QString, QStringList>> names = {
        {"A", {"Alice", "Amir"}}, {"B", {"Bao", "Bernd", "Bianca"}},
        {"C", {"Chen Jing"}},     {"D", {"Dmitri", "Dolores"}},
        {"E", {"Eun-ji"}},        {"F", {"Fatima", "Felix"}},
        {"G", {"Greta"}},
    };
    for (const auto& [title, people] : names) {
        rows.sections.push_back({title, people});
        rows.indexTitles.append(title);
    }
    return rows;
}

TEST(TableViewTest, GroupedSectionsWithAnIndexBar) {
    Rows rows = alphabeticalSections();
    TableView table(QRectF(0, 0, 320, 480), TableView::Style::Grouped);
    ASSERT_TRUE(showOnScreen(table, rows));

    ASSERT_FALSE(table.indexBar()->isHidden());
    EXPECT_EQ(table.indexBar()->titles(), rows.indexTitles);
    // The index bar takes its width from the rows.
    EXPECT_DOUBLE_EQ(table.rectForRow({0, 0}).width(), 320 - uikit::TableViewIndexBar::kWidth);
    EXPECT_TRUE(mireval::test::screenshotShows(&table, "table-grouped-index", {table.indexBar()}));

    // Touching "F" in the index brings section F's header to the top.
    uikit::TableViewIndexBar* bar = table.indexBar();
    int y = 0;
    // Walks down from the top to the first y where the bar maps to section 5, "F". The click lands
    // 3 points below that so it falls inside the title's band.
    while (y < bar->height() && bar->indexAt(y) != 5) {
        ++y;
    }
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y + 3));
    // Near the end of the content the table cannot scroll far enough to put F's header at the top,
    // so the expected offset is capped at the maximum.
    double expected =
        std::min(table.rectForHeaderInSection(5).top(), table.maximumContentOffset().y());
    EXPECT_DOUBLE_EQ(table.contentOffset().y(), expected);
    EXPECT_GT(table.contentOffset().y(), 0);
}

TEST(TableViewTest, PlainSectionHeadersStickToTheTop) {
    Rows rows = alphabeticalSections();
    // Two extra rows per section make each section long enough to be scrolled half-way through.
    for (auto& section : rows.sections) {
        section.rows.append({"More", "Still more"});
    }
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));

    // Half-way through section B: its header is drawn over the rows at the top.
    double middleOfB = table.rectForRow({1, 2}).top();
    table.setContentOffset(QPointF(0, middleOfB));
    // The widget at the very top must not be a cell and must sit at y = 0: the pinned header.
    QWidget* top = table.childAt(QPoint(40, 5));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(qobject_cast<TableViewCell*>(top), nullptr);
    EXPECT_EQ(top->mapTo(&table, QPoint(0, 0)).y(), 0);
    EXPECT_TRUE(mireval::test::screenshotShows(&table, "table-plain-sticky-header", {top}));
    // Its white bold title reads on it, at the top and the bottom of its shading.
    const QImage shot = table.grab().toImage();
    // y = 2 and 19 are near the top and bottom of the header's shading. A contrast of 3.0 with
    // white is required at both.
    for (const int y : {2, 19})
        EXPECT_GE(mireval::test::contrastRatio(shot.pixelColor(200, y), Qt::white), 3.0) << y;
}

}  // namespace

namespace {

// One row per cell style and accessory; the third row selected.
class Styles : public uikit::TableViewDataSource {
  public:
    // No reuse pool: each call makes a new cell.
    int numberOfRowsInSection(TableView&, int) override { return 5; }
    TableViewCell* cellForRow(TableView&, const IndexPath& path) override {
        using Style = TableViewCell::Style;
        using Accessory = TableViewCell::Accessory;
        // Row 4 repeats Subtitle with a text too long for one line, to show truncation.
        const Style styles[] = {Style::Default, Style::Subtitle, Style::Value1, Style::Value2,
                                Style::Subtitle};
        const Accessory accessories[] = {Accessory::None, Accessory::DisclosureIndicator,
                                         Accessory::Checkmark, Accessory::DetailDisclosureButton,
                                         Accessory::DisclosureIndicator};
        auto* cell = new TableViewCell(styles[path.row]);
        cell->setAccessoryType(accessories[path.row]);
        cell->setText(path.row == 4 ? QStringLiteral("一个很长的名字，长到一行放不下，所以被截断")
                                    : QStringLiteral("Title %1").arg(path.row));
        cell->setDetailText(QStringLiteral("Detail %1").arg(path.row));
        // Only row 1 carries a solid 40 by 40 green image.
        if (path.row == 1) {
            QImage avatar(40, 40, QImage::Format_ARGB32);
            avatar.fill(QColor(80, 160, 80));
            cell->setImage(avatar);
        }
        return cell;
    }
};

TEST(TableViewTest, CellStylesDrawTheirTextsAccessoriesAndSelection) {
    Styles styles;
    // 260 / 44 ≈ 5.9, so all five rows fit.
    TableView table(QRectF(0, 0, 320, 260));
    table.setDataSource(&styles);
    table.selectRow({0, 2}, false);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    QImage shot = table.grab().toImage();
    mireval::test::saveScreenshot(&table, "table-cell-styles");
    // (5, 110) lies in the selected row 2 and is expected to read as a strong blue; (5, 22) in row
    // 0 stays white.
    QColor selected = shot.pixelColor(5, 2 * 44 + 22);
    EXPECT_GT(selected.blue(), 200);
    EXPECT_LT(selected.red(), 60);
    EXPECT_EQ(shot.pixelColor(30, 44 + 22), QColor(80, 160, 80));  // the image
    EXPECT_EQ(shot.pixelColor(5, 22), QColor(Qt::white));
    // The selected cell is the third visible cell, so visibleCells lists rows top to bottom.
    EXPECT_EQ(table.cellForRow({0, 2}), table.visibleCells().at(2));
}

}  // namespace

namespace {

TEST(TableViewTest, SectionSpacingFollowsTheStyleAndTheDelegate) {
    Rows rows;
    rows.sections = {{"", {"a", "b"}}, {"Titled", {"c"}}};
    TableView grouped(QRectF(0, 0, 320, 480), TableView::Style::Grouped);
    grouped.setDataSource(&rows);
    // Untitled header 10, two rows, footer 10; titled header 46, one row, footer 10.
    EXPECT_EQ(grouped.rectForSection(0), QRectF(0, 0, 320, 10 + 88 + 10));
    EXPECT_EQ(grouped.rectForHeaderInSection(1), QRectF(0, 108, 320, 46));
    EXPECT_DOUBLE_EQ(grouped.contentSize().height(), 108 + 46 + 44 + 10);

    grouped.setSectionHeaderHeight(10);
    grouped.setSectionFooterHeight(0);
    // This is section 0's 10-point header and two rows with no footer, followed by section 1's
    // header. That header is now 10 rather than 46, even though it has a title.
    EXPECT_DOUBLE_EQ(grouped.rectForRow({1, 0}).top(), 10 + 88 + 10);

    TableView plain(QRectF(0, 0, 320, 480));
    plain.setDataSource(&rows);
    // In the plain style only the titled header takes room: two rows of 88 points plus 22.
    EXPECT_DOUBLE_EQ(plain.rectForRow({1, 0}).top(), 88 + 22);
}

TEST(TableViewTest, PlainRowsShowTheTablesBackgroundView) {
    Rows rows = numberedRows(3);
    TableView table(QRectF(0, 0, 320, 200));
    auto* background = new uikit::View();
    background->setBackgroundColor(QColor(40, 90, 160));
    table.setBackgroundView(background);
    ASSERT_TRUE(showOnScreen(table, rows));

    QImage shot = table.grab().toImage();
    // Three rows fill 132 of 200 points. y = 22 is inside row 0, where the default cell lets the
    // background show, and y = 180 is below the rows.
    EXPECT_EQ(shot.pixelColor(200, 22), QColor(40, 90, 160));   // behind row 0
    EXPECT_EQ(shot.pixelColor(200, 180), QColor(40, 90, 160));  // below the rows
}

// Keeps the region it was asked to paint.
class PaintRecordingView : public uikit::View {
  public:
    QRegion painted;

  protected:
    void paintEvent(QPaintEvent* event) override {
        // Accumulates every painted region until a test clears it.
        painted += event->region();
        View::paintEvent(event);
    }
};

// While opaque rows cover the whole table, a change of the rows does not paint the table's
// background view under them again; where a translucent row, a shorter list or a pulled-down
// one leaves part of the table bare, the background shows there again, and nothing stale is
// left on screen.
TEST(TableViewTest, RowsThatCoverTheTableSpareItsBackground) {
    const QColor blue(40, 90, 160);
    Rows rows = numberedRows(20);
    rows.opaqueCells = true;
    uikit::View window(QRectF(0, 0, 320, 240));
    window.setBackgroundColor(Qt::white);
    // The table sits 20 points down in a 240-point window, so table y = window y - 20.
    auto* table = new TableView(QRectF(0, 20, 320, 200), uikit::TableView::Style::Plain, &window);
    auto* background = new PaintRecordingView();
    background->setBackgroundColor(blue);
    table->setBackgroundView(background);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // 301.5 is a fractional offset that does not fall on a row boundary.
    for (const double offset : {0.0, 301.5}) {
        SCOPED_TRACE(offset);
        table->setContentOffset(QPointF(0, offset));
        QCoreApplication::processEvents();
        // Cleared after the scroll's own paints are processed, so only the reload's paints are
        // counted.
        background->painted = {};
        rows.sections[0].rows[1] += QStringLiteral(" changed");
        // The text and order of rows change but their number stays, so opaque cells still cover
        // the whole table.
        rows.sections[0].rows.move(10, 0);
        table->reloadData();
        QCoreApplication::processEvents();
        EXPECT_TRUE(background->painted.isEmpty());
        EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&window, "table-covered-reload"));
    }
    // A row given a translucent colour later shows the background through it.
    table->visibleCells().at(1)->setBackgroundColor(QColor(255, 255, 255, 100));
    QCoreApplication::processEvents();
    EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&window, "table-translucent-row"));

    // Two rows take 88 points. Window y = 200 is table y = 180, below them, where the blue
    // background must show.
    rows.sections[0].rows = {QStringLiteral("one"), QStringLiteral("two")};
    table->reloadData();
    QCoreApplication::processEvents();
    EXPECT_FALSE(background->painted.isEmpty());
    EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&window, "table-short-reload"));
    EXPECT_EQ(window.grab().toImage().pixelColor(200, 20 + 180), blue) << "below the rows";

    // Assigns into the same Rows object the table points to, so it stays the data source with
    // twenty opaque rows.
    rows = numberedRows(20);
    rows.opaqueCells = true;
    table->reloadData();
    // A 30-point top inset at offset -30 pulls the first row down by 30. Window y = 30 is table y
    // = 10, above that row.
    table->setContentInset(QMarginsF(0, 30, 0, 0));
    table->setContentOffset(QPointF(0, -30));
    QCoreApplication::processEvents();
    EXPECT_TRUE(mireval::test::screenShowsFullRepaint(&window, "table-pulled-down"));
    EXPECT_EQ(window.grab().toImage().pixelColor(200, 20 + 10), blue) << "above the first row";
}

TEST(TableViewTest, CellBackgroundViewsDrawUnderTheText) {
    Rows rows = numberedRows(3);
    TableView table(QRectF(0, 0, 320, 200));
    ASSERT_TRUE(showOnScreen(table, rows));
    TableViewCell* cell = table.cellForRow({0, 1});
    auto* background = new uikit::View();
    background->setBackgroundColor(QColor(200, 230, 250));
    cell->setBackgroundView(background);
    auto* selected = new uikit::View();
    selected->setBackgroundColor(QColor(250, 200, 100));
    cell->setSelectedBackgroundView(selected);

    QImage shot = table.grab().toImage();
    // x = 300 in row 1 is clear of the text, so the cell's background view shows there.
    EXPECT_EQ(shot.pixelColor(300, 44 + 22), QColor(200, 230, 250));
    table.selectRow({0, 1}, false);
    shot = table.grab().toImage();
    // Once the row is selected, the selected background view is expected to replace the plain one
    // at the same point.
    EXPECT_EQ(shot.pixelColor(300, 44 + 22), QColor(250, 200, 100));
}

TEST(TableViewTest, SelectionDuringEditingWhenAllowed) {
    Rows rows = numberedRows(3);
    rows.editable = true;
    TableView table(QRectF(0, 0, 320, 480));
    ASSERT_TRUE(showOnScreen(table, rows));
    table.setEditing(true);

    // (200, 22) is row 0; while editing, the click is ignored until selection during editing is
    // allowed.
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(200, 22));
    EXPECT_TRUE(rows.selections.empty());
    table.setAllowsSelectionDuringEditing(true);
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(200, 22));
    ASSERT_EQ(rows.selections.size(), 1u);
    EXPECT_EQ(rows.selections[0], (IndexPath{0, 0}));
    // That allowed selection must not also reveal a delete button.
    EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
}

}  // namespace

// The grouped background's stripes belong to its own colour: a table given a colour of its own
// shows that colour plainly, not pale stripes over it.
TEST(TableViewTest, AGroupedTableGivenItsOwnColourDrawsNoStripes) {
    const QColor slate = QColor::fromRgbF(0.2, 0.22, 0.24);
    Rows rows = numberedRows(1);
    for (const bool ownColour : {false, true}) {
        SCOPED_TRACE(ownColour);
        TableView table(QRectF(0, 0, 320, 200), TableView::Style::Grouped);
        if (ownColour)
            table.setBackgroundColor(slate);
        table.setDataSource(&rows);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        const QImage shot = table.grab().toImage();
        // y = 180 is below the single 44-point row, across empty background.
        QSet<QRgb> below;  // a line across the empty part under the row
        for (int x = 0; x < 320; ++x)
            below.insert(shot.pixel(x, 180));
        if (ownColour) {
            EXPECT_EQ(below, QSet<QRgb>{slate.rgb()});
            mireval::test::saveScreenshot(&table, "table-grouped-own-colour");
        } else {
            // Without a colour of its own, the line holds exactly two colours, those of the
            // stripes.
            EXPECT_EQ(below.size(), 2) << "the default background is striped";
        }
    }
}
