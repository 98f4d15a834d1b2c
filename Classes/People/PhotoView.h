#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Classes/Bridges/UserObjectInfo.h"
#include "platform/uikit/ImageView.h"

class AvatarCache;
namespace uikit {
class ActivityIndicatorView;
class Label;
}  // namespace uikit

// One tile of the people wall: the person's avatar (or the default one of their sex), their
// nickname on a dark strip along the bottom, and a wheel turning while their profile is asked
// for. A touch ending on a tile that shows someone hands that person to `onSelect`.
class PhotoView : public uikit::ImageView {
    Q_OBJECT

  public:
    explicit PhotoView(const QRectF& frame, uikit::View* superview = nullptr);

    const std::optional<UserObjectInfo>& userInfo() const { return userInfo_; }
    // Shows `user`; nullopt leaves the tile empty.
    void setUserInfo(const std::optional<UserObjectInfo>& user);
    void setIsLoading(bool loading);
    bool isLoading() const;
    // Where the avatars are decoded and kept (the wall's); without one each is read anew.
    void setAvatarCache(std::shared_ptr<AvatarCache> avatars) { avatars_ = std::move(avatars); }
    void setOnSelect(std::function<void(const UserObjectInfo&)> onSelect) {
        onSelect_ = std::move(onSelect);
    }

    uikit::Label* nickName() const { return nickName_; }
    uikit::ActivityIndicatorView* loadingIndicator() const { return indicator_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::optional<UserObjectInfo> userInfo_;
    uikit::Label* nickName_;
    uikit::ActivityIndicatorView* indicator_;
    std::function<void(const UserObjectInfo&)> onSelect_;
    std::shared_ptr<AvatarCache> avatars_;
};
