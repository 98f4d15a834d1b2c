#pragma once

#include <QString>

#include "platform/uikit/TableViewCell.h"

namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// One row of a room's member list: the avatar with rounded corners, the name and, below it, the
// number. The list fills them; the cell lays them out.
class MUCRoommemberCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    explicit MUCRoommemberCell(const QString& reuseIdentifier = {});

    uikit::ImageView* imageView() const { return imageView_; }
    uikit::Label* textLabel() const { return textLabel_; }
    uikit::Label* detailTextLabel() const { return detailTextLabel_; }

  protected:
    void layoutSubviews() override;

  private:
    uikit::ImageView* imageView_;
    uikit::Label* textLabel_;
    uikit::Label* detailTextLabel_;
};
