#pragma once

#include <QImage>
#include <QString>

#include <functional>

#include "platform/uikit/Control.h"

namespace uikit {

// The buttons the bars, alerts and action sheets draw for themselves: a title (or image) in the
// look of the place it sits, highlighted while pressed; a release inside runs the action.
class PanelButton : public Control {
    Q_OBJECT

  public:
    enum class Look {
        BarBordered,       // a bordered navigation bar button
        BarDone,           // the blue "done" bar button
        BarPlain,          // a bar button without a border
        Back,              // the arrow-shaped back button
        Alert,             // a button of an alert
        AlertCancel,       // an alert's cancel button (darker)
        Sheet,             // an action sheet's button (light)
        SheetCancel,       // an action sheet's cancel button (dark)
        SheetDestructive,  // an action sheet's destructive button (red)
    };

    PanelButton(const QString& title, Look look, View* superview = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    void setImage(const QImage& image);
    Look look() const { return look_; }
    // The colour bordered bar and back buttons take from their bar (invalid: the default).
    void setTint(const QColor& tint);
    // Runs `action` when a press is released inside the button.
    void setAction(std::function<void()> action);

    // The width the title needs in a bar button (with its padding).
    double fittingWidth() const;

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void stateDidChange() override { update(); }

  private:
    QFont titleFont() const;
    QPainterPath shape() const;
    void fillBody(QPainter& painter, const QPainterPath& shape) const;

    QString title_;
    QImage image_;
    Look look_;
    QColor tint_;
};

}  // namespace uikit
