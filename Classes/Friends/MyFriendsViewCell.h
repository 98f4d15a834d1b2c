#pragma once

#include <QString>

#include "platform/uikit/TableViewCell.h"

namespace uikit {
class Button;
class ImageView;
class Label;
}  // namespace uikit

// One row of the friend and address-book lists: the avatar with rounded corners, the name, the
// number below it, an unread badge on the avatar's top right corner and an action button at the
// right. The list fills them for each row; the cell only lays them out.
class MyFriendsViewCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    static constexpr double Height = 62;
    // Where the badge's left edge sits, however wide its number makes it.
    static constexpr double BadgeLeft = 40;

    explicit MyFriendsViewCell(const QString& reuseIdentifier = {});

    uikit::ImageView* imageView() const { return imageView_; }
    uikit::Label* textLabel() const { return textLabel_; }
    uikit::Label* detailTextLabel() const { return detailTextLabel_; }
    // The unread count (shown disabled, over the content); the list hides it for rows without.
    uikit::Button* badgeBtn() const { return badgeBtn_; }
    // The badge's text; while it is null the badge keeps its title and place (ask for a new
    // layout after setting it).
    QString badgeString() const { return badgeString_; }
    void setBadgeString(const QString& text);
    // The action at the right (invite, chat, add): its image, title and action are the list's.
    uikit::Button* contactsStatus() const { return contactsStatus_; }

  protected:
    void layoutSubviews() override;
    // Where the name and the number must end: before the action at the right while it shows.
    virtual double textRight() const;

  private:
    uikit::ImageView* imageView_;
    uikit::Label* textLabel_;
    uikit::Label* detailTextLabel_;
    uikit::Button* badgeBtn_;
    uikit::Button* contactsStatus_;
    QString badgeString_;
};
