#pragma once

#include "platform/uikit/View.h"

#include <QString>

namespace uikit {

// The header of a table section made from its title: a tinted bar in plain tables (it sticks
// to the table's top while its section scrolls under it), a caption above the group in grouped
// ones.
class TableViewHeaderFooterView : public View {
    Q_OBJECT

  public:
    TableViewHeaderFooterView(const QString& text, bool grouped);

    QString text() const { return text_; }
    void setText(const QString& text);

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;

  private:
    QString text_;
    bool grouped_;
};

}  // namespace uikit
