/*
 * Keeps one entry per component in selected_ and rowCounts_, copied from the data source; the size
 * of selected_ is the component count. Layout is computed on demand: componentRect divides the
 * width, and rowRect places rows relative to the middle band according to the selected row. Press,
 * move and release record a drag offset that drawRect applies to the dragged column. Release and
 * wheel both end in settle, which selects the clamped row and tells the delegate only when the row
 * changed.
 */
#include "platform/uikit/PickerView.h"

#include "platform/uikit/Font.h"
#include "platform/uikit/PickerViewDataSource.h"
#include "platform/uikit/PickerViewDelegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

// A press that moves less than this is a tap, not a drag.
constexpr double dragThreshold = 6;
// Qt reports 120 angle units per standard wheel notch; each notch turns a column by one row.
constexpr int wheelStep = 120;

}  // namespace

PickerView::PickerView(const QRectF& frame, View* superview) : View(frame, superview) {
    setBackgroundColor(Qt::white);
}

void PickerView::setDataSource(PickerViewDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate* delegate) {
    delegate_ = delegate;
    update();
}

int PickerView::numberOfRowsInComponent(int component) const {
    return rowCounts_.value(component);
}

int PickerView::selectedRowInComponent(int component) const {
    // Also -1 for a component index out of range, since rowCounts_.value gives 0 there.
    return numberOfRowsInComponent(component) > 0 ? selected_.value(component, -1) : -1;
}

void PickerView::selectRow(int row, int component) {
    int rows = numberOfRowsInComponent(component);
    // Out-of-range or empty components are ignored; the row is clamped, so row 12 of 5 rows
    // selects 4.
    if (component >= 0 && component < numberOfComponents() && rows > 0) {
        selected_[component] = std::clamp(row, 0, rows - 1);
        update();
    }
}

void PickerView::reloadAllComponents() {
    int components = dataSource_ != nullptr ? dataSource_->numberOfComponents(this) : 0;
    // Resizing keeps the selections of components that remain; new components start at row 0.
    selected_.resize(components, 0);
    rowCounts_.resize(components, 0);
    for (int component = 0; component < components; ++component) {
        reloadComponent(component);
    }
    update();
}

void PickerView::reloadComponent(int component) {
    if (dataSource_ == nullptr || component < 0 || component >= numberOfComponents()) {
        return;
    }
    rowCounts_[component] = dataSource_->numberOfRowsInComponent(this, component);
    // A kept selection is clamped to the new count: row 7 with 5 rows becomes 4, and zero rows
    // gives 0.
    selected_[component] =
        std::clamp(selected_[component], 0, std::max(0, rowCounts_[component] - 1));
    update();
}

QRectF PickerView::componentRect(int component) const {
    double fixed = 0;
    int flexible = 0;
    QList<double> widths;
    for (int i = 0; i < numberOfComponents(); ++i) {
        double width = delegate_ != nullptr
                           ? delegate_->widthForComponent(const_cast<PickerView*>(this), i)
                           : 0;
        widths << width;
        fixed += width;
        flexible += width <= 0 ? 1 : 0;
    }
    // Example: width 320 with widths 100, 0, 0 gives fixed 100, two flexible columns and a share
    // of 110 each, so component 2 starts at 210. If the fixed widths exceed the bounds, the share
    // is 0.
    double share = flexible > 0 ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
    double left = 0;
    for (int i = 0; i < component; ++i) {
        left += widths[i] > 0 ? widths[i] : share;
    }
    double width = widths.value(component) > 0 ? widths[component] : share;
    return QRectF(left, 0, width, bounds().height());
}

QRectF PickerView::rowRect(int row, int component) const {
    // The selected row lies exactly on the band, and other rows are whole rows above or below it:
    // with row 1 selected, row 3 sits at bandTop + 80.
    double y = bandTop() + (row - selectedRowInComponent(component)) * rowHeight;
    QRectF column = componentRect(component);
    return QRectF(column.left(), y, column.width(), rowHeight);
}

double PickerView::bandTop() const {
    // The default height of 216 gives a band top of (216 - 40) / 2 = 88, rounded to whole points.
    return std::round((bounds().height() - rowHeight) / 2);
}

void PickerView::drawRect(QPainter& painter, const QRectF&) {
    QRectF band(0, bandTop(), bounds().width(), rowHeight);
    painter.fillRect(band, QColor(228, 236, 250));
    painter.setFont(Font::systemFont(20));
    for (int component = 0; component < numberOfComponents(); ++component) {
        QRectF column = componentRect(component);
        painter.save();
        painter.setClipRect(column);
        double offset = component == dragComponent_ ? dragOffset_ : 0;
        // Starts enough rows above the selection to fill the space above the band plus the drag
        // offset: 88 / 40 rounds up to 3 rows.
        int first = std::max(0, selectedRowInComponent(component) -
                                    int(std::ceil((bandTop() + std::abs(offset)) / rowHeight)));
        for (int row = first; row < numberOfRowsInComponent(component); ++row) {
            QRectF cell = rowRect(row, component).translated(0, offset);
            if (cell.top() > bounds().height()) {
                break;
            }
            // A row is drawn black while its centre is within half a row of the band's centre, so
            // during a drag the dark text moves to whichever row passes under the band.
            bool chosen = std::abs(cell.center().y() - band.center().y()) < rowHeight / 2;
            painter.setPen(chosen ? Qt::black : QColor(150, 150, 150));
            painter.drawText(cell.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                             titleForRow(row, component));
        }
        painter.restore();
        // Every column after the first gets a separator line on its left edge.
        if (component > 0) {
            painter.setPen(QColor(210, 210, 210));
            painter.drawLine(column.topLeft(), column.bottomLeft());
        }
    }
    painter.setPen(QColor(160, 176, 210));
    painter.drawLine(band.topLeft(), band.topRight());
    painter.drawLine(band.bottomLeft(), band.bottomRight());
}

void PickerView::mousePressEvent(QMouseEvent* event) {
    // A press outside every column leaves -1, which makes the following moves and release ignored.
    dragComponent_ = componentAt(event->position().x());
    pressY_ = event->position().y();
    dragOffset_ = 0;
    dragged_ = false;
}

void PickerView::mouseMoveEvent(QMouseEvent* event) {
    if (dragComponent_ < 0) {
        return;
    }
    dragOffset_ = event->position().y() - pressY_;
    // Once the threshold is reached, the press stays a drag even if the pointer returns near where
    // it went down.
    dragged_ = dragged_ || std::abs(dragOffset_) >= dragThreshold;
    update();
}

void PickerView::mouseReleaseEvent(QMouseEvent* event) {
    int component = dragComponent_;
    // The drag state is cleared before settling, so the next paint draws the column at rest.
    dragComponent_ = -1;
    if (component < 0 || numberOfRowsInComponent(component) == 0) {
        return;
    }
    int row = selectedRowInComponent(component);
    if (dragged_) {
        // Dragging down moves to earlier rows: an offset of 55 points rounds 1.375 to 1, one row
        // back.
        row -= int(std::lround((event->position().y() - pressY_) / rowHeight));
    } else {
        // A tap counts rows from the band top: 50 points below it gives floor(1.25) = 1, the next
        // row. A tap inside the band gives 0, and a tap above it gives earlier rows.
        row += int(std::floor((event->position().y() - bandTop()) / rowHeight));
    }
    dragOffset_ = 0;
    settle(component, row);
}

void PickerView::wheelEvent(QWheelEvent* event) {
    int component = componentAt(event->position().x());
    if (component < 0) {
        return;
    }
    // Partial deltas from fine-grained wheels add up, and only whole notches turn the column.
    // Integer division truncates toward zero, so the remainder keeps its sign. Turning the wheel
    // up moves to earlier rows.
    wheelRemainder_ += event->angleDelta().y();
    int steps = int(wheelRemainder_ / wheelStep);
    wheelRemainder_ -= steps * wheelStep;
    if (steps != 0) {
        settle(component, selectedRowInComponent(component) - steps);
    }
}

int PickerView::componentAt(double x) const {
    for (int component = 0; component < numberOfComponents(); ++component) {
        QRectF column = componentRect(component);
        // The half-open test gives a shared edge to the right-hand column.
        if (x >= column.left() && x < column.right()) {
            return component;
        }
    }
    return -1;
}

void PickerView::settle(int component, int row) {
    int before = selectedRowInComponent(component);
    // selectRow clamps the row, so settling past either end stops at the first or last row.
    selectRow(row, component);
    update();
    int after = selectedRowInComponent(component);
    if (after != before && delegate_ != nullptr) {
        delegate_->didSelectRow(this, after, component);
    }
}

QString PickerView::titleForRow(int row, int component) const {
    return delegate_ != nullptr
               ? delegate_->titleForRow(const_cast<PickerView*>(this), row, component)
               : QString();
}

}  // namespace uikit
