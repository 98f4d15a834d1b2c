#pragma once

#include "platform/uikit/View.h"

#include <QStringList>

#include <functional>

namespace uikit {

// The column of section index titles at a table's right edge. A press or a drag over it
// reports the title under the pointer.
class TableViewIndexBar : public View {
    Q_OBJECT

  public:
    using Handler = std::function<void(int index, const QString& title)>;

    explicit TableViewIndexBar(View* superview = nullptr);

    QStringList titles() const { return titles_; }
    void setTitles(const QStringList& titles);
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // The title index at a height in the bar's coordinates (clamped to the titles).
    int indexAt(double y) const;
    // The bar's width in a table.
    static constexpr double kWidth = 22;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRectF titlesArea() const;
    void report(double y);

    QStringList titles_;
    Handler handler_;
    bool pressed_ = false;
    int lastReported_ = -1;
};

}  // namespace uikit
