#pragma once

#include <QString>

#include "platform/uikit/TableViewCell.h"

namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// One row of the friend picker: the avatar with rounded corners, the name, the number below it
// and a tick at the right that shows whether the friend is chosen.
class InvitedFriendCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    explicit InvitedFriendCell(const QString& reuseIdentifier = {});

    uikit::ImageView* imageView() const { return imageView_; }
    uikit::Label* textLabel() const { return textLabel_; }
    uikit::Label* detailTextLabel() const { return detailTextLabel_; }
    uikit::ImageView* checkImageView() const { return checkImageView_; }
    bool isChecked() const { return checked_; }
    // Shows the tick as chosen or not.
    void setChecked(bool checked);

    // The looks and places shared with the member list's rows.
    static void styleLabels(uikit::ImageView& image, uikit::Label& title, uikit::Label& subtitle);
    static void layOut(uikit::ImageView& image, uikit::Label& title, uikit::Label& subtitle);

  protected:
    void layoutSubviews() override;

  private:
    uikit::ImageView* imageView_;
    uikit::Label* textLabel_;
    uikit::Label* detailTextLabel_;
    uikit::ImageView* checkImageView_;
    bool checked_ = false;
};
