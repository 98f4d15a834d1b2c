#pragma once

#include "platform/uikit/View.h"

#include <QList>

namespace uikit {

class PickerViewDataSource;
class PickerViewDelegate;

// Spinning columns of rows, each with one row chosen under the selection band in the middle.
// A component turns with a vertical drag (settling on the nearest row), the mouse wheel, or a
// tap on a row above or below the band; settling on another row tells the delegate.
class PickerView : public View {
    Q_OBJECT

  public:
    static constexpr double rowHeight = 40;
    static constexpr double defaultHeight = 216;

    explicit PickerView(const QRectF& frame = {}, View* superview = nullptr);

    // Neither is owned; both must outlive the picker or be cleared.
    void setDataSource(PickerViewDataSource* dataSource);
    void setDelegate(PickerViewDelegate* delegate);

    int numberOfComponents() const { return int(selected_.size()); }
    int numberOfRowsInComponent(int component) const;
    // The chosen row of `component`, or -1 when it has no rows.
    int selectedRowInComponent(int component) const;
    // The title the delegate gives a row (empty without a delegate).
    QString titleForRow(int row, int component) const;
    // Chooses a row from the program (the delegate is not told).
    void selectRow(int row, int component);
    // Asks the data source again; chosen rows are kept where they still exist.
    void reloadAllComponents();
    void reloadComponent(int component);

    // A component's column and a row's rectangle while its component is at rest (bounds
    // coordinates; rows far from the band lie outside the view).
    QRectF componentRect(int component) const;
    QRectF rowRect(int row, int component) const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    int componentAt(double x) const;
    void settle(int component, int row);
    double bandTop() const;

    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    QList<int> selected_;
    QList<int> rowCounts_;
    int dragComponent_ = -1;
    double pressY_ = 0;
    double dragOffset_ = 0;
    bool dragged_ = false;
    double wheelRemainder_ = 0;
};

}  // namespace uikit
