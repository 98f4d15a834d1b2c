#pragma once

#include <QColor>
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
    // Whether each item's drawing (the bar's ground under it, highlight, image, title and the
    // badge's oval) is kept as a picture and copied on a repaint that changes only the badge's
    // text; on by default. Off, every repaint draws each item afresh.
    bool keepsItemPictures() const { return keepsItemPictures_; }
    void setKeepsItemPictures(bool keeps);

  signals:
    void itemPressed(int index);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // The bar's ground: its colour, the gloss over the upper half and the dark top line.
    void drawGround(QPainter& painter) const;
    void drawItem(QPainter& painter, int index);
    // The item without its badge.
    void drawItemContent(QPainter& painter, int index);
    void drawBadgeOval(QPainter& painter, const QRectF& oval) const;
    void drawBadgeText(QPainter& painter, const QString& badge, const QRectF& oval) const;
    // Where the item's picture goes, in device pixels of the bar at `scale` (the cell widened
    // to whole pixels, the bar's full height).
    QRect pictureRect(int index, double scale) const;
    // Whether a repaint through `painter` may copy kept pictures: the pixels then come out as
    // drawing the items directly gives them.
    bool picturesFit(const QPainter& painter) const;
    // Copies the item's picture (drawn again when what it shows changed), then its badge text.
    void copyItemPicture(QPainter& painter, int index);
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
    // Each item's picture as last drawn and what it shows; opaque, the bar's ground included,
    // in the pixel format of the surface it is copied to.
    struct ItemPicture {
        struct Shown {
            QString title;
            qint64 image = 0;  // the item image's cacheKey
            bool enabled = true;
            bool selected = false;
            QRectF cell;    // and so the bar's size
            QColor ground;  // the bar's background colour
            QRectF oval;    // the badge's oval drawn in it, or empty
            double scale = 1;
            bool operator==(const Shown&) const = default;
        };
        Shown shown;
        QImage pixels;
    };
    QList<ItemPicture> itemPictures_;
    bool keepsItemPictures_ = true;
    QFont titleFont_;
    QFont badgeFont_;
};

}  // namespace uikit
