#pragma once

#include <memory>
#include <utility>

#include "Classes/Bridges/UserObjectInfo.h"
#include "platform/uikit/TableViewCell.h"

class AvatarCache;
namespace uikit {
class ImageView;
class Label;
}  // namespace uikit

// One row of the people wall in its list style: the user's avatar (or the default one of their
// sex), nickname and signature, a badge of their sex, their age on it, and a mark when their
// album has photos. The badge, age and mark are made when first needed and kept for reuse.
class PhotoViewListStyleCell : public uikit::TableViewCell {
    Q_OBJECT

  public:
    static constexpr double Height = 66;
    // The avatar's side in points.
    static constexpr double AvatarSide = 60;

    explicit PhotoViewListStyleCell(const QString& reuseIdentifier = {});

    const UserObjectInfo& userInfo() const { return userInfo_; }
    // Shows `user`, replacing everything the cell showed of the previous one.
    void setUserInfo(const UserObjectInfo& user);
    // Where the avatars are decoded and kept (the wall's, shared with its tiles); without one
    // each is read anew, no larger than it is shown.
    void setAvatarCache(std::shared_ptr<AvatarCache> avatars) { avatars_ = std::move(avatars); }

    uikit::ImageView* avatarView() const { return avatar_; }
    uikit::Label* nameLabel() const { return name_; }
    uikit::Label* detailLabel() const { return detail_; }
    // Null until first needed.
    uikit::ImageView* sexImage() const { return sexImage_; }
    uikit::Label* ageLabel() const { return signature_; }
    uikit::ImageView* photoMark() const { return userMultiPhoto_; }

  protected:
    void layoutSubviews() override;

  private:
    UserObjectInfo userInfo_;
    uikit::ImageView* avatar_;
    uikit::Label* name_;
    uikit::Label* detail_;
    uikit::ImageView* sexImage_ = nullptr;
    uikit::Label* signature_ = nullptr;  // shows the age
    uikit::ImageView* userMultiPhoto_ = nullptr;
    std::shared_ptr<AvatarCache> avatars_;
};
