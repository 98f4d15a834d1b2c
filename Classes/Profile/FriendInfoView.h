#pragma once

#include "Classes/Profile/ProfileHeaderView.h"

class FriendInfoViewDelegate;

namespace uikit {
class ImageView;
}

// Another user's profile header: read only; a tapped photo opens the browser.
class FriendInfoView : public ProfileHeaderView {
    Q_OBJECT

  public:
    explicit FriendInfoView(const QRectF& frame = QRectF(0, 0, 320, 182),
                            uikit::View* superview = nullptr);

    // Not owned.
    void setDelegate(FriendInfoViewDelegate* delegate) { delegate_ = delegate; }

    ProfileAvatarView* getUserAvatarView() const { return userAvatarView(); }
    uikit::Label* getNickNameLab() const { return nickNameLab(); }
    // The 20-point mark beside the name, made on first use; the profile page sets its picture.
    uikit::ImageView* getModleLogo();

    void didTapOnItemAtIndex(GridView& gridView, int index) override;

  private:
    FriendInfoViewDelegate* delegate_ = nullptr;
    uikit::ImageView* modleLogo_ = nullptr;
};
