#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/SegmentedControl.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

// A segment control drawn by the program. In the image style (1) each segment shows its own
// background image, normal or highlighted by selection, under its title in the selected or
// unselected colour; any other style draws a rounded bar with a white-to-grey gradient and
// the selected segment shaded in the tint colour. A touch selects the segment under it and
// sends ControlEventValueChanged, also when that segment was selected already.
class CQSegmentControl : public uikit::SegmentedControl {
    Q_OBJECT

  public:
    static constexpr int ImageStyle = 1;

    // The control with `items` as segment titles, drawn in `style`; any style but the image
    // style has no images.
    CQSegmentControl(const QStringList& items, int style, const QRectF& frame = {},
                     uikit::View* superview = nullptr);

    // The titles, one per segment.
    QStringList items() const { return items_; }

    // One image per segment, drawn at its own size at the segment's left edge.
    QList<uikit::Image> normalImageItems() const { return normalImages_; }
    void setNormalImageItems(const QList<uikit::Image>& images);
    QList<uikit::Image> highlightImageItems() const { return highlightImages_; }
    void setHighlightImageItems(const QList<uikit::Image>& images);
    // Replace the image of one segment; an index outside the segments is ignored.
    void setNormalImage(const uikit::Image& image, int index);
    void setHighlightedImage(const uikit::Image& image, int index);

    QColor selectedItemColor() const { return selectedItemColor_; }
    void setSelectedItemColor(const QColor& color);
    QColor unselectedItemColor() const { return unselectedItemColor_; }
    void setUnselectedItemColor(const QColor& color);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    int segmentedType() const { return segmentedType_; }
    // Redraws when the style changes.
    void setSegmentedType(int type);

    // Keep the titles and both image lists in step: a segment is inserted at 0 up to the
    // number of segments, removed or retitled at an existing index; other indexes are ignored.
    void insertSegment(const QString& title, int index);
    void removeSegment(int index);
    void setTitleForSegment(const QString& title, int index);

    // The segment a touch at `x` (bounds coordinates) selects: the one under it, the first or
    // last for a touch on or past an edge; -1 without segments.
    int touchedSegment(double x) const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    bool beginTracking(const QPointF& point) override;
    void endTracking(const QPointF& point) override;

  private:
    void drawImageStyle(QPainter& painter);
    void drawBarStyle(QPainter& painter);
    bool isSegment(int index) const { return index >= 0 && index < items_.size(); }

    QStringList items_;
    QList<uikit::Image> normalImages_;
    QList<uikit::Image> highlightImages_;
    QColor selectedItemColor_ = Qt::white;
    QColor unselectedItemColor_ = Qt::black;
    QFont font_;
    int segmentedType_;
};
