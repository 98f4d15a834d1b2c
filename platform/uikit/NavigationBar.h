#pragma once

#include <QFont>

#include <QList>
#include <QPointer>

#include <functional>

#include "platform/uikit/PanelButton.h"
#include "platform/uikit/View.h"

namespace uikit {

class NavigationItem;

// The 44-point bar at the top of a navigation controller: shows the top item of its stack (the
// title or title view, the left and right buttons) and, when no left button replaces it, a
// back button titled after the item below.
class NavigationBar : public View {
    Q_OBJECT

  public:
    static constexpr double kHeight = 44;
    // Default is blue-grey; Black is the dark bar (style 1).
    enum class BarStyle { Default = 0, Black = 1 };

    explicit NavigationBar(const QRectF& frame = {}, View* superview = nullptr);

    void pushItem(NavigationItem* item);
    void popItem();
    void setItems(const QList<NavigationItem*>& items);
    NavigationItem* topItem() const;
    // Called when the back button is pressed.
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& tint);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    // A translucent bar lets the screen below it run under it (its controller lays the screen
    // out from the top of the view).
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);

    // The buttons shown now (null when absent), for tests and screens.
    PanelButton* backButton() const { return back_; }
    PanelButton* leftButton() const { return left_; }
    PanelButton* rightButton() const { return right_; }
    QString shownTitle() const;
    // How the title is drawn: its text (elided only when even the smallest font leaves it too
    // long for the room between the buttons), the font it is drawn in and where.
    struct DrawnTitle {
        QString text;
        QFont font;
        QRectF rect;
    };
    DrawnTitle drawnTitle() const;
    // The title's font shrinks to fit down to this size (points) before the title is elided.
    static constexpr int SmallestTitleSize = 14;

  signals:
    // The style or translucency changed.
    void appearanceChanged();

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

  private:
    void rebuild();
    void clearShown();
    void showCustomView(View* view);
    QString backTitle() const;
    // The colour the bar and its bordered buttons are drawn in.
    QColor barColour() const;

    QList<QPointer<NavigationItem>> items_;
    QColor tint_{0x6d, 0x84, 0xa2};
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = false;
    QPointer<PanelButton> back_;
    QPointer<PanelButton> left_;
    QPointer<PanelButton> right_;
    QList<QPointer<View>> customViews_;
    std::function<void()> backAction_;
};

}  // namespace uikit
