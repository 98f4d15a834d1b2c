#pragma once

#include "platform/uikit/IndexPath.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>
#include <vector>

namespace uikit {

class TableViewCell;
class TableViewIndexBar;

// A scrolling list of rows in sections. Only the rows on screen have cells: a cell that
// scrolls away goes to a pool by its reuse identifier, from which the data source takes it
// again (dequeueReusableCell). Heights come from the delegate; plain tables have sticky section
// headers, grouped ones draw each section as a rounded group. An index bar at the right shows
// the data source's section index titles.
class TableView : public ScrollView {
    Q_OBJECT

  public:
    enum class Style { Plain, Grouped };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    // Row animations are accepted for the callers' sake; rows change at once.
    enum class RowAnimation { None, Fade, Right, Left, Top, Bottom, Automatic };

    explicit TableView(const QRectF& frame = {}, Style style = Style::Plain,
                       View* superview = nullptr);
    ~TableView() override;

    Style style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate);

    // Heights used when the delegate gives none.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    // Room after each section's rows (grouped tables: 10, plain: 0).
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    void setSeparatorColor(const QColor& color);
    void setSeparatorsShown(bool shown);
    // A view behind the rows that fills the table and does not scroll (the table takes it).
    View* backgroundView() const { return backgroundView_; }
    void setBackgroundView(View* view);
    // Views above the first section and below the last (the table takes them).
    View* tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(View* view);
    View* tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(View* view);

    // Asks the data source and the delegate for everything again.
    void reloadData();
    // Asks again for the heights and for the cells of these rows.
    void reloadRows(const QList<IndexPath>& rows, RowAnimation animation = RowAnimation::None);
    // The data source already holds the change; the table follows it.
    void insertRows(const QList<IndexPath>& rows, RowAnimation animation = RowAnimation::None);
    void deleteRows(const QList<IndexPath>& rows, RowAnimation animation = RowAnimation::None);
    // Changes between the two calls are applied together at endUpdates.
    void beginUpdates();
    void endUpdates();

    // A pooled cell with this identifier, prepared for reuse; null when there is none.
    TableViewCell* dequeueReusableCell(const QString& identifier);

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell shown for the row; null when the row is not on screen.
    TableViewCell* cellForRow(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The row at a point in content coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point) const;
    QList<TableViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const;
    // Rectangles in content coordinates.
    QRectF rectForRow(const IndexPath& indexPath) const;
    QRectF rectForHeaderInSection(int section) const;
    QRectF rectForSection(int section) const;

    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(const IndexPath& indexPath, bool animated,
                   ScrollPosition position = ScrollPosition::None);
    void deselectRow(const IndexPath& indexPath, bool animated);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    // Whether a tap beside the delete control selects the row while editing.
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

    // Editing shows the delete controls of the editable rows.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // The row showing its Delete button (after a swipe or its delete control), if any.
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return confirming_; }

    // The bar of section index titles; null when the data source has none.
    TableViewIndexBar* indexBar() const { return indexBar_; }

  protected:
    void contentOffsetDidChange() override;
    void subviewOpaquePaintChanged(View& changed) override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        QString title;
        std::vector<double> rowTops;  // one more than the rows: the end of the last row
        double bottom = 0;
    };

    void rebuildGeometry();
    void updateIndexBar();
    double cellWidth() const;
    void tile();
    void tileHeaders(const QRectF& visible);
    void updateCoverage();
    void placeCell(TableViewCell* cell, const IndexPath& indexPath);
    TableViewCell* makeCell(const IndexPath& indexPath);
    // Pools a cell for reuse, hidden unless `hide` is false (the caller hides it later).
    void recycle(TableViewCell* cell, bool hide = true);
    void recycleAllCells();
    void clearHeaders();
    void applyChanges();
    void shiftSelection(const QList<IndexPath>& rows, int direction);
    bool rowCanBeDeleted(const IndexPath& indexPath);
    void showDeleteConfirmation(const IndexPath& indexPath);
    void hideDeleteConfirmation();
    void handleTap(const QPointF& contentPoint);
    void setPressedRow(std::optional<IndexPath> row);

    Style style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 44;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    QColor separatorColor_ = QColor(224, 224, 224);
    bool separatorsShown_ = true;
    QPointer<View> backgroundView_;
    QPointer<View> tableHeaderView_;
    QPointer<View> tableFooterView_;
    TableViewIndexBar* indexBar_ = nullptr;

    std::vector<Section> sections_;
    double contentHeight_ = 0;
    QHash<IndexPath, TableViewCell*> visibleCells_;
    QHash<QString, QList<TableViewCell*>> reusePool_;
    QHash<int, View*> headers_;
    int updateDepth_ = 0;
    bool changesPending_ = false;
    bool tiling_ = false;

    std::optional<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    std::optional<IndexPath> confirming_;

    std::optional<IndexPath> pressedRow_;
    QPointF pressPoint_;  // global position of the press
    bool swiped_ = false;
};

}  // namespace uikit
