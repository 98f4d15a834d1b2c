#pragma once

#include <QString>

#include "platform/uikit/TableViewCell.h"

class BackImageLabel;

namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// One row of the online-users list: avatar, nickname, number, the user's signature in a bubble
// that ends at the same place for every row, and at the right a mark of whether the user is
// already a friend. The list fills them for each row.
class OnlineUserCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    static constexpr double Height = 62;
    // The box the signature is measured in, and where the bubble's right edge sits.
    static constexpr double SignatureWidth = 110;
    static constexpr double SignatureHeight = 44;
    static constexpr double SignatureRight = 278;

    explicit OnlineUserCell(const QString& reuseIdentifier = {});

    uikit::ImageView* imageView() const { return imageView_; }
    uikit::Label* textLabel() const { return textLabel_; }
    uikit::Label* detailTextLabel() const { return detailTextLabel_; }
    // The friend mark (the cell's accessory view).
    uikit::ImageView* checkFriendsInfo() const { return checkFriendsInfo_; }
    BackImageLabel* signatureLab() const { return signatureLab_; }
    // Shows `signature` in the bubble, sized to the text; a null or empty one hides the bubble.
    void setSingnature(const QString& signature);

  protected:
    void layoutSubviews() override;

  private:
    uikit::ImageView* imageView_;
    uikit::Label* textLabel_;
    uikit::Label* detailTextLabel_;
    uikit::ImageView* checkFriendsInfo_;
    BackImageLabel* signatureLab_;
};
