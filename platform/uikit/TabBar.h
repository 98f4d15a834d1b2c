#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>

#include "platform/uikit/View.h"

namespace uikit {

class TabBarItem;

// The 49-point bar at the bottom of the window: one cell per item (image, title, badge), the
// selected one highlighted. A press on an enabled item reports its index.
class TabBar : public View {
    Q_OBJECT

  public:
    static constexpr double kHeight = 49;

    explicit TabBar(const QRectF& frame = {}, View* superview = nullptr);

    void setItems(const QList<TabBarItem*>& items);
    QList<TabBarItem*> items() const;
    // The highlighted item, or -1.
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    // The cell of the item at `index`, in the bar's coordinates.
    QRectF itemRect(int index) const;

  signals:
    void itemPressed(int index);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void drawItem(QPainter& painter, int index);
    void drawBadge(QPainter& painter, const QString& badge, const QRectF& oval);
    // Repaints only what the item covers, before and after its change.
    void itemChanged(TabBarItem* item);
    // Where the item's badge is drawn (empty without one); the oval ends at a fixed right edge
    // and grows to the left with its text.
    QRectF badgeRect(int index, double textWidth) const;
    // The text's width, measured once for each text and kept for its drawing.
    double badgeTextWidth(const QString& badge) const;
    // All that the item paints: its cell, and its badge's oval with the oval's outline.
    QRectF itemExtent(int index) const;

    QList<QPointer<TabBarItem>> items_;
    int selectedIndex_ = -1;
    // Each item's image as last drawn: scaled and tinted again only when its image or tint
    // changes, not on every repaint of a badge.
    struct DrawnImage {
        qint64 source = 0;  // the item image's cacheKey
        QRgb tint = 0;
        QImage image;
    };
    QList<DrawnImage> drawnImages_;
    // Each item's badge as last drawn: a change repaints where it was as well as where it goes.
    QList<QRectF> drawnBadges_;
    QFont titleFont_;
    QFont badgeFont_;
};

}  // namespace uikit
