#pragma once

#include <QDateTime>

#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/TableViewCell.h"

class BackImageLabel;

namespace uikit {
class Label;
}

// One row of the conversation list: picture, name, last message, the time of the last
// activity and a badge with the unread count.
class DialogueCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    static constexpr double kHeight = 62;

    explicit DialogueCell(const QString& reuseIdentifier = {});

    // Shows a contact or room row as of `now`; other rows are ignored.
    void configure(const coredata::ManagedObjectPtr& row, const QDateTime& now);
    // The unread count's text; empty hides the badge.
    void setBadgeString(const QString& text);
    QString badgeString() const { return badgeString_; }
    uikit::Label* dateLabel() const { return dateLabel_; }

    // How long ago `last` was, as the row shows it; empty for an invalid time.
    static QString relativeTime(const QDateTime& last, const QDateTime& now);
    // The name a row shows: a contact's phone name, nickname or number; a room's name.
    static QString displayName(const coredata::ManagedObjectPtr& row);

  protected:
    void layoutSubviews() override;

  private:
    uikit::Label* dateLabel_;
    BackImageLabel* badge_ = nullptr;
    QString badgeString_;
};
