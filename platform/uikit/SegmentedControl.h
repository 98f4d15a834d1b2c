#pragma once

#include "platform/uikit/Control.h"

#include <QStringList>

namespace uikit {

// A row of titled segments of equal width, one of them selected. A tap on another segment
// selects it and sends ControlEventValueChanged; a momentary control only highlights the
// tapped segment and sends the event for every tap.
class SegmentedControl : public Control {
    Q_OBJECT

  public:
    static constexpr int noSegment = -1;

    explicit SegmentedControl(const QStringList& titles, const QRectF& frame = {},
                              View* superview = nullptr);

    int numberOfSegments() const { return int(titles_.size()); }
    QString titleForSegment(int index) const { return titles_.value(index); }
    void setTitleForSegment(const QString& title, int index);
    void insertSegment(const QString& title, int index);
    void removeSegment(int index);
    // The selected segment, or noSegment.
    int selectedSegmentIndex() const { return selected_; }
    // Selects a segment from the program (no event is sent).
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    void setTintColor(const QColor& color);
    void setFont(const QFont& font);

    // The segment under `x` (bounds coordinates), or noSegment.
    int segmentAt(double x) const;
    QRectF segmentRect(int index) const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    bool beginTracking(const QPointF& point) override;
    void endTracking(const QPointF& point) override;
    void cancelTracking() override;

  private:
    QStringList titles_;
    int selected_ = noSegment;
    int pressed_ = noSegment;
    bool momentary_ = false;
    QColor tint_{0, 122, 255};
    QFont font_;
};

}  // namespace uikit
