#pragma once

#include <QDateTime>
#include <QFont>

#include <functional>

#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/TableViewCell.h"

class BackImageLabel;

namespace uikit {
class Label;
class View;
}  // namespace uikit

// One row of the conversation list: picture, name, last message, the time of the last
// activity and a badge with the unread count. Its background and pictures are drawn from
// pixmaps made once per size, so scrolling draws them without scaling.
class DialogueCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    static constexpr double kHeight = 62;
    static constexpr double kPictureSide = 46;
    // Where the name and last message start, right of the picture.
    static constexpr double kTextLeft = 69;

    explicit DialogueCell(const QString& reuseIdentifier = {});

    // Shows a contact or room row as of `now`; other rows are ignored.
    void configure(const coredata::ConstObjectPtr& row, const QDateTime& now);
    // The unread count's text; empty hides the badge.
    void setBadgeString(const QString& text);
    QString badgeString() const { return badgeString_; }
    uikit::Label* dateLabel() const { return dateLabel_; }
    // Where the time's text starts, in the content view.
    double dateTextLeft() const;
    // Called on a tap on a contact's picture (not the system or stock-news account's).
    void setPictureTapped(std::function<void()> action) { pictureTapped_ = std::move(action); }
    // Whether the picture answers a tap (the row is an ordinary contact).
    bool isPictureTappable() const;
    // Where the picture is drawn, in the cell.
    QRectF pictureFrame() const;

    // How long ago `last` was, as the row shows it; empty for an invalid time.
    static QString relativeTime(const QDateTime& last, const QDateTime& now);
    // The name a row shows: a contact's phone name, nickname or number; a room's name.
    static QString displayName(const coredata::ConstObjectPtr& row);
    // What the row lays out of the name and of the last message: the head one line of the row
    // can show (the whole text when it is short), so that a peer's huge name or text costs the
    // row no more than a long one.
    const QString& shownName() const { return name_; }

  protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Shows the name cut short where it would run under the time.
    void fitName();

    QString name_;
    uikit::Label* dateLabel_;
    uikit::View* pictureArea_;
    std::function<void()> pictureTapped_;
    BackImageLabel* badge_ = nullptr;
    QString badgeString_;
    // The badge's oval is measured with the bold face (the count is drawn in the plain one).
    QFont badgeMeasure_;
    double badgeHeight_;
};
