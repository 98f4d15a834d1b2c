/*
 * Lays out a scrolling list of sections and rows from a data source and a delegate, and keeps
 * cells only for the rows on screen. rebuildGeometry computes each section's top, header height,
 * row tops and bottom into sections_ and sets the content size. tile then uses those numbers to
 * get cells from the data source for on-screen rows (cells the data source may take from
 * reusePool_ through dequeueReusableCell), recycles the others, places the headers and checks
 * whether opaque rows cover the table. Reloads, row changes and layout passes rebuild the geometry
 * before tiling, and changes made between beginUpdates and endUpdates wait until the last
 * endUpdates. Mouse events drive the highlight, selection, the swipe that shows a Delete button
 * and taps on that button, reporting through the delegate and committing deletes through the data
 * source.
 */
#include "platform/uikit/TableView.h"

#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TableViewHeaderFooterView.h"
#include "platform/uikit/TableViewIndexBar.h"

#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// Heights used when the delegate gives none. A titled plain section gets a 22-point header. A
// titled grouped section gets 46 points, and an untitled grouped section gets a 10-point gap,
// which is also the grouped default footer.
constexpr double kPlainHeaderHeight = 22;
constexpr double kGroupedTitledHeader = 46;
constexpr double kGroupedGap = 10;
// A horizontal move must exceed 20 points, and be more than twice the vertical move, to count as a
// swipe.
constexpr double kSwipeDistance = 20;
const QColor kGroupedBackground(197, 204, 212);
const QColor kGroupedStripe(204, 211, 219);

// Tells a grouped cell where it sits in its section. A lone row is Single; otherwise the first row
// is Top, the last is Bottom and the rest are Middle, so 3 rows give Top, Middle, Bottom.
TableViewCell::GroupPosition groupPosition(int row, int rows) {
    if (rows <= 1) {
        return TableViewCell::GroupPosition::Single;
    }
    if (row == 0) {
        return TableViewCell::GroupPosition::Top;
    }
    return row == rows - 1 ? TableViewCell::GroupPosition::Bottom
                           : TableViewCell::GroupPosition::Middle;
}

}  // namespace

TableView::TableView(const QRectF& frame, Style style, View* superview)
    : ScrollView(frame, superview),
      style_(style),
      sectionHeaderHeight_(style == Style::Plain ? kPlainHeaderHeight : kGroupedTitledHeader),
      sectionFooterHeight_(style == Style::Plain ? 0 : kGroupedGap) {
    setBackgroundColor(style == Style::Plain ? QColor(Qt::white) : kGroupedBackground);
    setAlwaysBounceVertical(true);
    setShowsHorizontalScrollIndicator(false);
    indexBar_ = new TableViewIndexBar(this);
    indexBar_->setHidden(true);
    // Picking an index title scrolls the chosen section's header to the top. The data source maps
    // the title and its position to a section, and an out-of-range answer is ignored.
    indexBar_->setHandler([this](int index, const QString& title) {
        if (dataSource_ == nullptr) {
            return;
        }
        int section = dataSource_->sectionForSectionIndexTitle(*this, title, index);
        if (section >= 0 && section < numberOfSections()) {
            QRectF header = rectForHeaderInSection(section);
            setContentOffset(QPointF(contentOffset().x(), header.top()));
        }
    });
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    reloadData();
}

// Each height setter reloads, so the whole geometry is rebuilt and the table is tiled again.
void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    reloadData();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    reloadData();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    reloadData();
}

void TableView::setBackgroundView(View* view) {
    // A replaced background view is deleted. Setting the same view again keeps it, and only
    // re-adds and resizes it.
    if (backgroundView_ != nullptr && backgroundView_ != view) {
        delete backgroundView_.data();
    }
    backgroundView_ = view;
    if (view != nullptr) {
        addSubview(view);
        view->setFrame(bounds());
        view->setUserInteractionEnabled(false);
        view->lower();  // under the rows, which are clear in plain tables
    }
}

void TableView::setSeparatorColor(const QColor& color) {
    separatorColor_ = color;
    for (TableViewCell* cell : std::as_const(visibleCells_)) {
        cell->setSeparatorColor(color);
    }
}

void TableView::setSeparatorsShown(bool shown) {
    separatorsShown_ = shown;
    for (TableViewCell* cell : std::as_const(visibleCells_)) {
        cell->setSeparatorShown(shown);
    }
}

void TableView::setTableHeaderView(View* view) {
    // The old header view is deleted unless it is the same view. rebuildGeometry keeps the view's
    // height from its frame and sets its width to the table's.
    if (tableHeaderView_ != nullptr && tableHeaderView_ != view) {
        delete tableHeaderView_.data();
    }
    tableHeaderView_ = view;
    if (view != nullptr) {
        contentView()->addSubview(view);
    }
    reloadData();
}

void TableView::setTableFooterView(View* view) {
    if (tableFooterView_ != nullptr && tableFooterView_ != view) {
        delete tableFooterView_.data();
    }
    tableFooterView_ = view;
    if (view != nullptr) {
        contentView()->addSubview(view);
    }
    reloadData();
}

void TableView::reloadData() {
    // The selection, a pending delete confirmation and the pressed row all name old index paths,
    // so they are dropped.
    selected_.reset();
    confirming_.reset();
    pressedRow_.reset();
    // The cells on screen wait in their pools still shown: those that show a row again stay
    // as they are instead of being hidden and shown again, and only the rest are hidden (also
    // those that the data source took from a pool and did not hand back, as a height measure).
    // They go back last row first, so that a row asked for again, top to bottom, gets the cell
    // that showed it: a cell that stays in place is not moved (and painted) twice.
    QList<IndexPath> shownRows = visibleCells_.keys();
    std::sort(shownRows.begin(), shownRows.end(),
              [](const IndexPath& a, const IndexPath& b) { return b < a; });
    QList<QPointer<TableViewCell>> shownBefore;
    for (const IndexPath& row : std::as_const(shownRows)) {
        TableViewCell* cell = visibleCells_.value(row);
        shownBefore.append(cell);
        recycle(cell, false);
    }
    visibleCells_.clear();
    clearHeaders();
    rebuildGeometry();
    updateIndexBar();
    tile();
    // Cells shown before that got no row in this pass are hidden now, the step that recycle(cell,
    // false) skipped.
    const QSet<TableViewCell*> placed(visibleCells_.cbegin(), visibleCells_.cend());
    for (const QPointer<TableViewCell>& cell : std::as_const(shownBefore)) {
        if (cell != nullptr && !placed.contains(cell)) {
            cell->setHidden(true);
        }
    }
    // Runs again after the hiding, because hidden cells no longer cover anything.
    updateCoverage();
}

void TableView::reloadRows(const QList<IndexPath>& rows, RowAnimation) {
    // Only the listed rows give up their cells; applyChanges then asks the data source for those
    // rows again, while the other rows keep their cells.
    for (const IndexPath& row : rows) {
        if (TableViewCell* cell = visibleCells_.take(row)) {
            recycle(cell);
        }
    }
    applyChanges();
}

void TableView::insertRows(const QList<IndexPath>& rows, RowAnimation) {
    // An insertion shifts every later index path, so all cells are recycled and the rows are tiled
    // afresh instead of cells being moved.
    shiftSelection(rows, +1);
    recycleAllCells();
    applyChanges();
}

void TableView::deleteRows(const QList<IndexPath>& rows, RowAnimation) {
    // A Delete button on a deleted row no longer applies.
    if (confirming_ && rows.contains(*confirming_)) {
        confirming_.reset();
    }
    shiftSelection(rows, -1);
    recycleAllCells();
    applyChanges();
}

void TableView::beginUpdates() {
    ++updateDepth_;
}

void TableView::endUpdates() {
    // The depth never goes below zero. Changes made inside a batch are applied once, when the
    // outermost batch ends.
    updateDepth_ = std::max(0, updateDepth_ - 1);
    if (updateDepth_ == 0 && changesPending_) {
        applyChanges();
    }
}

void TableView::applyChanges() {
    // Inside a batch this only marks the changes as pending. Otherwise it rebuilds the geometry,
    // moves the cells still held to their new rects and lets tile fill the gaps.
    if (updateDepth_ > 0) {
        changesPending_ = true;
        return;
    }
    changesPending_ = false;
    clearHeaders();
    rebuildGeometry();
    for (auto it = visibleCells_.begin(); it != visibleCells_.end(); ++it) {
        placeCell(it.value(), it.key());
    }
    tile();
}

// Keeps the selection on the same item when rows before it come or go.
void TableView::shiftSelection(const QList<IndexPath>& rows, int direction) {
    if (!selected_) {
        return;
    }
    int shift = 0;
    for (const IndexPath& row : rows) {
        // Deleting the selected row drops the selection.
        if (row == *selected_ && direction < 0) {
            selected_.reset();
            return;
        }
        // Each listed row in the same section at or above the selected row moves the selection by
        // one. For example, a selection at row 5 with inserts at rows 1 and 7 becomes row 6.
        if (row.section == selected_->section && row.row <= selected_->row) {
            shift += direction;
        }
    }
    selected_->row += shift;
}

TableViewCell* TableView::dequeueReusableCell(const QString& identifier) {
    // Takes the most recently pooled cell for the identifier and resets it. An unknown identifier
    // or an empty pool gives null, and the caller then makes a new cell.
    auto pool = reusePool_.find(identifier);
    if (pool == reusePool_.end() || pool->isEmpty()) {
        return nullptr;
    }
    TableViewCell* cell = pool->takeLast();
    cell->prepareForReuse();
    return cell;
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return 0;
    }
    // rowTops holds one top per row plus the end of the last row, so its size minus one is the row
    // count.
    return int(sections_[size_t(section)].rowTops.size()) - 1;
}

TableViewCell* TableView::cellForRow(const IndexPath& indexPath) const {
    return visibleCells_.value(indexPath, nullptr);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto it = visibleCells_.begin(); it != visibleCells_.end(); ++it) {
        if (it.value() == cell) {
            return it.key();
        }
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(const QPointF& point) const {
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        const std::vector<double>& tops = section.rowTops;
        // A section with no rows has a single entry and is skipped. Points on headers, footers or
        // past the last row give no path.
        if (tops.size() < 2 || point.y() < tops.front() || point.y() >= tops.back()) {
            continue;
        }
        // Picks the last row top not below the point. For example, tops {22, 66, 110} and y 70
        // make upper_bound land on index 2, which gives row 1.
        auto next = std::upper_bound(tops.begin(), tops.end(), point.y());
        return IndexPath{s, int(next - tops.begin()) - 1};
    }
    return std::nullopt;
}

QList<TableViewCell*> TableView::visibleCells() const {
    QList<TableViewCell*> cells;
    for (const IndexPath& path : indexPathsForVisibleRows()) {
        cells.append(visibleCells_.value(path));
    }
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const {
    QList<IndexPath> paths = visibleCells_.keys();
    // The keys are sorted by IndexPath's ordering, section first.
    std::sort(paths.begin(), paths.end());
    return paths;
}

QRectF TableView::rectForRow(const IndexPath& indexPath) const {
    // An invalid path gives a null rect. Rows span the cell width, which leaves room for the index
    // bar while it is shown.
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section)) {
        return {};
    }
    const std::vector<double>& tops = sections_[size_t(indexPath.section)].rowTops;
    double top = tops[size_t(indexPath.row)];
    return QRectF(0, top, cellWidth(), tops[size_t(indexPath.row) + 1] - top);
}

QRectF TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    const Section& s = sections_[size_t(section)];
    return QRectF(0, s.top, cellWidth(), s.headerHeight);
}

QRectF TableView::rectForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    const Section& s = sections_[size_t(section)];
    return QRectF(0, s.top, cellWidth(), s.bottom - s.top);
}

void TableView::scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated) {
    QRectF row = rectForRow(indexPath);
    if (row.isNull()) {
        return;
    }
    double visibleHeight = bounds().height();
    // In plain tables the section's header stays over the top of the rows.
    double covered = style_ == Style::Plain ? sections_[size_t(indexPath.section)].headerHeight : 0;
    double y = contentOffset().y();
    switch (position) {
        case ScrollPosition::Top:
            y = row.top() - covered;
            break;
        // Middle centres the row. For example, a row from 200 to 244 in a table 400 high gives an
        // offset of 222 - 200 = 22.
        case ScrollPosition::Middle:
            y = row.center().y() - visibleHeight / 2;
            break;
        case ScrollPosition::Bottom:
            y = row.bottom() - visibleHeight;
            break;
        // None scrolls only as far as needed to show the whole row, bringing its top edge in when
        // the row lies above the view.
        case ScrollPosition::None:
            if (row.top() - covered < y) {
                y = row.top() - covered;
            } else if (row.bottom() > y + visibleHeight) {
                y = row.bottom() - visibleHeight;
            }
            break;
    }
    setContentOffset(QPointF(contentOffset().x(), y), animated);
}

void TableView::selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position) {
    // Only one row is selected; another selected row is cleared first, without delegate callbacks.
    // The selection is stored even when the row has no cell, and placeCell shows it when a cell
    // appears.
    if (selected_ && *selected_ != indexPath) {
        deselectRow(*selected_, animated);
    }
    selected_ = indexPath;
    if (TableViewCell* cell = cellForRow(indexPath)) {
        cell->setSelected(true, animated);
    }
    if (position != ScrollPosition::None) {
        scrollToRow(indexPath, position, animated);
    }
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated) {
    // The stored selection is cleared only when it is this row, but the row's cell is always
    // unselected.
    if (selected_ == indexPath) {
        selected_.reset();
    }
    if (TableViewCell* cell = cellForRow(indexPath)) {
        cell->setSelected(false, animated);
    }
}

void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    confirming_.reset();
    for (auto it = visibleCells_.begin(); it != visibleCells_.end(); ++it) {
        // A cell enters edit mode only if its row can be deleted. Cells made later get the same
        // setting from placeCell.
        bool editable = editing && rowCanBeDeleted(it.key());
        it.value()->setEditing(editable, animated);
    }
}

void TableView::contentOffsetDidChange() {
    tile();
}

void TableView::layoutSubviews() {
    // A resize changes the row width and perhaps the index bar, so the geometry is rebuilt, cells
    // are moved and headers are made again before tiling.
    ScrollView::layoutSubviews();
    if (backgroundView_ != nullptr) {
        backgroundView_->setFrame(bounds());
    }
    rebuildGeometry();
    updateIndexBar();
    for (auto it = visibleCells_.begin(); it != visibleCells_.end(); ++it) {
        it.value()->setFrame(rectForRow(it.key()));
    }
    clearHeaders();
    tile();
}

void TableView::drawRect(QPainter& painter, const QRectF& rect) {
    // The grouped background's fine vertical stripes; a colour of the screen's own replaces them.
    if (style_ != Style::Grouped || backgroundColor() != kGroupedBackground) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGroupedStripe);
    // The stripes are 3 wide and repeat every 7 points; only those touching the dirty rect are
    // drawn.
    for (double x = 0; x < bounds().width(); x += 7) {
        if (x + 4 >= rect.left() && x <= rect.right()) {
            painter.drawRect(QRectF(x, rect.top(), 3, rect.height()));
        }
    }
}

void TableView::rebuildGeometry() {
    sections_.clear();
    // Lays everything out downward from the bottom of the table header view. A negative height
    // from the delegate means the default is used.
    double y = tableHeaderView_ != nullptr ? tableHeaderView_->frame().height() : 0;
    if (tableHeaderView_ != nullptr) {
        tableHeaderView_->setFrame(QRectF(0, 0, bounds().width(), y));
    }
    int sectionCount =
        dataSource_ != nullptr ? std::max(0, dataSource_->numberOfSections(*this)) : 0;
    sections_.resize(size_t(sectionCount));
    for (int s = 0; s < sectionCount; ++s) {
        Section& section = sections_[size_t(s)];
        section.top = y;
        section.title = dataSource_->titleForHeaderInSection(*this, s);
        double header = delegate_ != nullptr ? delegate_->heightForHeaderInSection(*this, s) : -1;
        // For example, a plain section titled A with 3 rows 44 high, no footer and a top of 0 gets
        // its header from 0 to 22, rowTops {22, 66, 110, 154} and a bottom of 154.
        if (header < 0) {
            if (style_ == Style::Plain) {
                header = section.title.isEmpty() ? 0 : sectionHeaderHeight_;
            } else {
                header = section.title.isEmpty() ? kGroupedGap : sectionHeaderHeight_;
            }
        }
        section.headerHeight = header;
        y += header;
        // A negative row count counts as zero, which leaves the section with only its closing top.
        int rows = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
        section.rowTops.reserve(size_t(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            section.rowTops.push_back(y);
            double height = delegate_ != nullptr ? delegate_->heightForRow(*this, {s, r}) : -1;
            y += height < 0 ? rowHeight_ : height;
        }
        section.rowTops.push_back(y);
        double footer = delegate_ != nullptr ? delegate_->heightForFooterInSection(*this, s) : -1;
        y += footer < 0 ? sectionFooterHeight_ : footer;
        section.bottom = y;
    }
    // The footer view goes below the last section and keeps the height of its own frame.
    if (tableFooterView_ != nullptr) {
        double height = tableFooterView_->frame().height();
        tableFooterView_->setFrame(QRectF(0, y, bounds().width(), height));
        y += height;
    }
    contentHeight_ = y;
    setContentSize(QSizeF(bounds().width(), y));
}

void TableView::updateIndexBar() {
    // The titles are asked of the data source on each call. An empty list hides the bar, and
    // cellWidth then gives rows the full width.
    QStringList titles =
        dataSource_ != nullptr ? dataSource_->sectionIndexTitles(*this) : QStringList();
    indexBar_->setTitles(titles);
    indexBar_->setHidden(titles.isEmpty());
    indexBar_->setFrame(QRectF(bounds().width() - TableViewIndexBar::kWidth, 0,
                               TableViewIndexBar::kWidth, bounds().height()));
    // Over the rows whenever it is shown; a hidden bar is left where it is.
    if (!titles.isEmpty()) {
        indexBar_->raise();
    }
}

double TableView::cellWidth() const {
    // This depends on the titles the bar holds, so updateIndexBar must run before rows are placed
    // for their widths to be right.
    bool indexShown = indexBar_ != nullptr && !indexBar_->titles().isEmpty();
    return bounds().width() - (indexShown ? TableViewIndexBar::kWidth : 0);
}

// Gives every row on screen a cell and pools the cells of rows that left it.
void TableView::tile() {
    // Nested calls return at once, so an offset change made while cells are being made does not
    // start a second tiling halfway through.
    if (tiling_ || dataSource_ == nullptr) {
        return;
    }
    tiling_ = true;
    QRectF visible(contentOffset(), bounds().size());
    QList<IndexPath> needed;
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        if (section.bottom <= visible.top() || section.top >= visible.bottom()) {
            continue;
        }
        const std::vector<double>& tops = section.rowTops;
        // Starts at the row that holds the visible top; for example, tops {22, 66, 110} and a top
        // edge of 50 give row 0. Rows are then collected while they start above the visible bottom
        // and end below the visible top.
        auto first = std::upper_bound(tops.begin(), tops.end(), visible.top());
        int row = std::max(0, int(first - tops.begin()) - 1);
        for (; row + 1 < int(tops.size()) && tops[size_t(row)] < visible.bottom(); ++row) {
            if (tops[size_t(row) + 1] > visible.top()) {
                needed.append({s, row});
            }
        }
    }
    // Cells of rows that left the screen go to their pools before any new row asks for a cell, so
    // the data source can reuse them at once.
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        if (!needed.contains(it.key())) {
            recycle(it.value());
            it = visibleCells_.erase(it);
        } else {
            ++it;
        }
    }
    // When the data source gives no cell, the row stays empty until the next tile asks again.
    for (const IndexPath& path : needed) {
        if (!visibleCells_.contains(path)) {
            if (TableViewCell* cell = makeCell(path)) {
                visibleCells_.insert(path, cell);
            }
        }
    }
    tileHeaders(visible);
    updateCoverage();
    tiling_ = false;
}

void TableView::subviewOpaquePaintChanged(View& changed) {
    // A row that stops covering its pixels outside a reload or a scroll (a colour given later)
    // may leave the table bare there.
    if (&changed != contentView() && !tiling_) {
        updateCoverage();
    }
    ScrollView::subviewOpaquePaintChanged(changed);
}

// A list longer than the screen covers the whole table with opaque rows: the table is then
// opaque too, so that what lies under the rows (the table's background view, a screen's
// backdrop) is not painted again each time a row changes or the list scrolls.
// Only views as wide as the table count: rows and headers are.
void TableView::updateCoverage() {
    const QRect shown = contentView()->geometry() & rect();
    std::vector<std::pair<int, int>> spans;  // top and bottom edge of each opaque view
    for (QObject* child : contentView()->children()) {
        const auto* view = qobject_cast<const QWidget*>(child);
        if (view == nullptr || view->isHidden() || !view->testAttribute(Qt::WA_OpaquePaintEvent)) {
            continue;
        }
        const QRect covered = view->geometry().translated(contentView()->pos()) & shown;
        if (!covered.isEmpty() && covered.left() <= 0 && covered.right() >= width() - 1) {
            spans.emplace_back(covered.top(), covered.bottom() + 1);
        }
    }
    std::sort(spans.begin(), spans.end());
    int coveredTo = 0;
    // Sweeps the sorted spans from the top and stops at the first gap. For example, spans [0,44),
    // [44,88) and [90,134) stop at 88.
    for (const auto& [top, bottom] : spans) {
        if (top > coveredTo) {
            break;
        }
        coveredTo = std::max(coveredTo, bottom);
    }
    const bool covered = coveredTo >= height();
    // The content view then covers the table's background view too.
    contentView()->setOpaque(covered);
    setOpaque(covered);
}

void TableView::tileHeaders(const QRectF& visible) {
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[size_t(s)];
        // Headers exist only for sections on screen with a nonzero header height. A header that
        // leaves the screen is deleted and made again when its section returns.
        bool shown = section.headerHeight > 0 && section.bottom > visible.top() &&
                     section.top < visible.bottom();
        View* header = headers_.value(s, nullptr);
        if (!shown) {
            if (header != nullptr) {
                delete headers_.take(s);
            }
            continue;
        }
        if (header == nullptr) {
            // A view from the delegate comes before a title.
            header = delegate_ != nullptr ? delegate_->viewForHeaderInSection(*this, s) : nullptr;
            if (header == nullptr && !section.title.isEmpty()) {
                header = new TableViewHeaderFooterView(section.title, style_ == Style::Grouped);
            }
            // A section with neither a delegate view nor a title shows nothing, though its header
            // height still takes space.
            if (header == nullptr) {
                continue;
            }
            contentView()->addSubview(header);
            headers_.insert(s, header);
        }
        double y = section.top;
        if (style_ == Style::Plain) {
            // Sticks to the top while its section scrolls under it.
            double stuck = std::max(y, visible.top());
            // The end of its section pushes the header up. For example, a section from 0 to 300
            // with a 22-point header and a visible top of 290 gives y = min(290, 278) = 278.
            y = std::min(stuck, section.bottom - section.headerHeight);
        }
        header->setFrame(QRectF(0, y, cellWidth(), section.headerHeight));
        // Keeps the header above the rows, which placeCell lowers.
        header->raise();
    }
}

TableViewCell* TableView::makeCell(const IndexPath& indexPath) {
    // The cell is added to the content view only if it is not already there, then placed and shown
    // before willDisplayCell.
    TableViewCell* cell = dataSource_->cellForRow(*this, indexPath);
    if (cell == nullptr) {
        return nullptr;
    }
    for (auto& pool : reusePool_) {
        pool.removeAll(cell);  // a data source may hand back a pooled cell without dequeuing
    }
    if (cell->superview() != contentView()) {
        contentView()->addSubview(cell);
    }
    placeCell(cell, indexPath);
    cell->setHidden(false);
    if (delegate_ != nullptr) {
        delegate_->willDisplayCell(*this, *cell, indexPath);
    }
    return cell;
}

void TableView::placeCell(TableViewCell* cell, const IndexPath& indexPath) {
    // Applies all the table's state to the cell each time, so a reused cell keeps nothing from its
    // previous row.
    cell->setFrame(rectForRow(indexPath));
    cell->setGroupStyle(style_ == Style::Grouped,
                        groupPosition(indexPath.row, numberOfRowsInSection(indexPath.section)));
    cell->setSeparatorColor(separatorColor_);
    cell->setSeparatorShown(separatorsShown_);
    cell->setSelected(selected_ == indexPath);
    cell->setHighlighted(pressedRow_ == indexPath);
    cell->setEditing(editing_ && rowCanBeDeleted(indexPath));
    // The title is asked of the delegate before the button is shown. Without a delegate, the cell
    // keeps its own title.
    if (confirming_ == indexPath && delegate_ != nullptr) {
        cell->setDeleteConfirmationTitle(
            delegate_->titleForDeleteConfirmationButton(*this, indexPath));
    }
    cell->setShowsDeleteConfirmation(confirming_ == indexPath);
    cell->lower();  // headers stay above the rows
}

// A cell that left the screen waits hidden in its pool; cells without an identifier, and
// more than a screenful of one kind, are deleted.
void TableView::recycle(TableViewCell* cell, bool hide) {
    QString identifier = cell->reuseIdentifier();
    // A screenful is the number of default-height rows that fit, plus two. For example, a table
    // 416 high with 44-point rows keeps ceil(9.45) + 2 = 12 cells per identifier.
    int screenful = int(std::ceil(bounds().height() / std::max(1.0, rowHeight_))) + 2;
    QList<TableViewCell*>& pool = reusePool_[identifier];
    if (identifier.isEmpty() || pool.size() >= screenful) {
        cell->hide();
        cell->deleteLater();
        // Detaching the cell takes it out of the content view's children at once, so
        // updateCoverage no longer counts it while its deletion waits.
        cell->setParent(nullptr);
        return;
    }
    // reloadData passes false, so cells stay visible until it knows which ones were reused.
    if (hide) {
        cell->setHidden(true);
    }
    pool.append(cell);
}

void TableView::recycleAllCells() {
    for (TableViewCell* cell : std::as_const(visibleCells_)) {
        recycle(cell);
    }
    visibleCells_.clear();
}

void TableView::clearHeaders() {
    qDeleteAll(headers_);
    headers_.clear();
}

bool TableView::rowCanBeDeleted(const IndexPath& indexPath) {
    // A row is deletable when the data source allows editing it and the delegate, if there is one,
    // asks for the Delete style.
    if (dataSource_ == nullptr || !dataSource_->canEditRow(*this, indexPath)) {
        return false;
    }
    return delegate_ == nullptr ||
           delegate_->editingStyleForRow(*this, indexPath) == CellEditingStyle::Delete;
}

void TableView::showDeleteConfirmation(const IndexPath& indexPath) {
    // Only one row shows a Delete button at a time. confirming_ is set even when the row has no
    // cell, and placeCell shows the button once the row gets one.
    hideDeleteConfirmation();
    confirming_ = indexPath;
    if (TableViewCell* cell = cellForRow(indexPath)) {
        if (delegate_ != nullptr) {
            cell->setDeleteConfirmationTitle(
                delegate_->titleForDeleteConfirmationButton(*this, indexPath));
        }
        cell->setShowsDeleteConfirmation(true);
    }
}

void TableView::hideDeleteConfirmation() {
    if (!confirming_) {
        return;
    }
    if (TableViewCell* cell = cellForRow(*confirming_)) {
        cell->setShowsDeleteConfirmation(false);
    }
    confirming_.reset();
}

void TableView::setPressedRow(std::optional<IndexPath> row) {
    // Moves the highlight from the previously pressed row to the new one; either row may have no
    // cell.
    if (pressedRow_) {
        if (TableViewCell* cell = cellForRow(*pressedRow_)) {
            cell->setHighlighted(false);
        }
    }
    pressedRow_ = row;
    if (pressedRow_) {
        if (TableViewCell* cell = cellForRow(*pressedRow_)) {
            cell->setHighlighted(true);
        }
    }
}

void TableView::mousePressEvent(QMouseEvent* event) {
    ScrollView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    event->accept();  // taps select rows even when the table cannot scroll
    swiped_ = false;
    pressPoint_ = event->globalPosition();
    QPointF point = contentView()->mapFromGlobal(pressPoint_);
    std::optional<IndexPath> row = indexPathForRowAtPoint(point);
    // No row is highlighted while selection is off, during editing when selection is not allowed
    // then, or while a Delete button is shown.
    bool selectable =
        allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_) && !confirming_;
    setPressedRow(selectable ? row : std::nullopt);
    if (!selectable) {
        pressedRow_ = row;  // remembered for a swipe, without a highlight
    }
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    QPointF moved = event->globalPosition() - pressPoint_;
    bool horizontal =
        std::abs(moved.x()) > kSwipeDistance && std::abs(moved.x()) > 2 * std::abs(moved.y());
    // A swipe counts once per press, only before the press turns into a drag, outside edit mode
    // and on a deletable row. The highlight is then dropped and the scroll view's tracking is
    // cancelled.
    if (!swiped_ && !pressTurnedIntoDrag() && horizontal && pressedRow_ && !editing_ &&
        rowCanBeDeleted(*pressedRow_)) {
        // A swipe across an editable row shows its Delete button.
        swiped_ = true;
        IndexPath row = *pressedRow_;
        setPressedRow(std::nullopt);
        cancelTracking();
        showDeleteConfirmation(row);
        event->accept();
        return;
    }
    // After a swipe, the rest of the move is swallowed so the table does not scroll.
    if (swiped_) {
        event->accept();
        return;
    }
    ScrollView::mouseMoveEvent(event);
    // Once the press turns into a scroll, the highlight is removed.
    if (pressTurnedIntoDrag() && pressedRow_) {
        setPressedRow(std::nullopt);
    }
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the base class sees the release, so the value describes this press.
    bool dragged = pressTurnedIntoDrag();
    ScrollView::mouseReleaseEvent(event);
    event->accept();
    // The release that ends a swipe only clears the flag; it neither taps nor selects.
    if (event->button() != Qt::LeftButton || swiped_) {
        swiped_ = false;
        return;
    }
    setPressedRow(std::nullopt);
    if (!dragged) {
        handleTap(contentView()->mapFromGlobal(event->globalPosition()));
    }
}

void TableView::handleTap(const QPointF& contentPoint) {
    std::optional<IndexPath> row = indexPathForRowAtPoint(contentPoint);
    // While a Delete button is shown, a tap on it commits the delete through the data source, and
    // a tap anywhere else only hides the button. Neither selects a row.
    if (confirming_) {
        IndexPath confirming = *confirming_;
        TableViewCell* cell = cellForRow(confirming);
        bool onButton =
            cell != nullptr && row == confirming &&
            cell->deleteButtonRect().contains(cell->mapFrom(contentView(), contentPoint));
        if (onButton && dataSource_ != nullptr) {
            // The confirmation is cleared before commitEditingStyle, so a deleteRows call made
            // from there finds nothing to drop.
            confirming_.reset();
            cell->setShowsDeleteConfirmation(false);
            dataSource_->commitEditingStyle(*this, CellEditingStyle::Delete, confirming);
        } else {
            hideDeleteConfirmation();
        }
        return;
    }
    if (!row) {
        return;
    }
    TableViewCell* cell = cellForRow(*row);
    QPointF inCell = cell != nullptr ? cell->mapFrom(contentView(), contentPoint) : QPointF();
    // In edit mode, a tap on the editing control shows the Delete button. Other taps go on to
    // select only when selection during editing is allowed.
    if (editing_) {
        if (cell != nullptr && cell->isEditing() && cell->editingControlRect().contains(inCell)) {
            showDeleteConfirmation(*row);
            return;
        }
        if (!allowsSelectionDuringEditing_) {
            return;
        }
    }
    // In a cell with a detail disclosure button, a tap within 44 points of the right edge reports
    // the accessory button instead of selecting.
    if (cell != nullptr && delegate_ != nullptr && !editing_ &&
        cell->accessoryType() == TableViewCell::Accessory::DetailDisclosureButton &&
        inCell.x() > cell->bounds().width() - 44) {
        delegate_->accessoryButtonTapped(*this, *row);
        return;
    }
    if (!allowsSelection_) {
        return;
    }
    // willSelectRow may send the selection to another row, or cancel it with a negative section or
    // row.
    IndexPath target = delegate_ != nullptr ? delegate_->willSelectRow(*this, *row) : *row;
    if (target.section < 0 || target.row < 0) {
        return;
    }
    // The previous row is deselected and reported through didDeselectRow before the new row gets
    // didSelectRow. A tap on the row already selected selects it again and reports it again.
    if (selected_ && *selected_ != target) {
        IndexPath previous = *selected_;
        deselectRow(previous, false);
        if (delegate_ != nullptr) {
            delegate_->didDeselectRow(*this, previous);
        }
    }
    selectRow(target, false);
    if (delegate_ != nullptr) {
        delegate_->didSelectRow(*this, target);
    }
}

}  // namespace uikit
