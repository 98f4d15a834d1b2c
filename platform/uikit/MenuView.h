#pragma once

#include "platform/uikit/View.h"

#include <QStringList>

#include <functional>

namespace uikit {

// The edit menu's bubble: a dark rounded bar of item titles with an arrow pointing at its
// target. Pressing a title reports its index.
class MenuView : public View {
    Q_OBJECT

  public:
    explicit MenuView(View* superview = nullptr);

    // Titles from left to right; the view takes the size they need.
    void setTitles(const QStringList& titles);
    // Places the bubble above `target` (superview coordinates) with its arrow pointing down at
    // the target's centre, or below it pointing up when there is no room above; the bubble
    // stays inside the superview.
    void pointAt(const QRectF& target);
    bool arrowPointsDown() const { return arrowDown_; }
    // The rectangle of title `index` in the view's coordinates.
    QRectF itemRect(int index) const;

    void setOnItemPressed(std::function<void(int)> handler);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRectF barRect() const;

    QStringList titles_;
    QList<double> widths_;
    bool arrowDown_ = true;
    double arrowX_ = 0;
    std::function<void(int)> onItemPressed_;
};

}  // namespace uikit
