#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/uikit/BarButtonItem.h"

namespace uikit {

class View;

// What the navigation bar shows for one screen: a title (or a view in its place), the left and
// right buttons, and the back button the next screen shows to return here.
class NavigationItem : public QObject {
    Q_OBJECT

  public:
    explicit NavigationItem(QObject* parent = nullptr) : QObject(parent) {}
    ~NavigationItem() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // A view shown in place of the title, owned by the item (the bar holds it as a subview;
    // a view set before is deleted).
    View* titleView() const { return titleView_; }
    void setTitleView(View* view);
    // The items are owned by this navigation item.
    BarButtonItem* leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(BarButtonItem* item);
    BarButtonItem* rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(BarButtonItem* item);
    // The button the next screen shows to come back here (default: this screen's title).
    BarButtonItem* backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItem* item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

  signals:
    void changed();

  private:
    void adopt(QPointer<BarButtonItem>& slot, BarButtonItem* item);

    QString title_;
    QPointer<View> titleView_;
    QPointer<BarButtonItem> left_;
    QPointer<BarButtonItem> right_;
    QPointer<BarButtonItem> back_;
    bool hidesBackButton_ = false;
};

}  // namespace uikit
