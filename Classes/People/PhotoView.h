#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>

#include "Classes/Bridges/UserObjectInfo.h"
#include "platform/uikit/ImageView.h"

class AvatarCache;
namespace uikit {
class ActivityIndicatorView;
class Label;
class ScrollView;
}  // namespace uikit

// One tile of the people wall: the person's avatar (or the default one of their sex), their
// nickname on a dark strip along the bottom, and a wheel turning while their profile is asked
// for. A touch that ends on a tile showing someone without having moved hands that person to
// `onSelect`; one that moves past the start-drag distance is a drag, which scrolls the list the
// tile is in and selects nobody.
class PhotoView : public uikit::ImageView {
    Q_OBJECT

  public:
    explicit PhotoView(const QRectF& frame, uikit::View* superview = nullptr);

    const std::optional<UserObjectInfo>& userInfo() const { return userInfo_; }
    // Shows `user`; nullopt leaves the tile empty.
    void setUserInfo(const std::optional<UserObjectInfo>& user);
    void setIsLoading(bool loading);
    bool isLoading() const;
    // Where the avatars are decoded and kept (the wall's); without one each is read anew at
    // once. With one, an avatar not decoded yet is decoded when the tile is drawn, a few a turn
    // of the event loop (AvatarCache::mayDecodeNow); the default avatar shows meanwhile.
    void setAvatarCache(std::shared_ptr<AvatarCache> avatars) { avatars_ = std::move(avatars); }
    void setOnSelect(std::function<void(const UserObjectInfo&)> onSelect) {
        onSelect_ = std::move(onSelect);
    }

    uikit::Label* nickName() const { return nickName_; }
    uikit::ActivityIndicatorView* loadingIndicator() const { return indicator_; }

    // An avatar waits to be decoded when the tile is next drawn.
    bool avatarPending() const { return avatarPending_; }

  protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QSize avatarPixels() const;
    uikit::Image defaultAvatar() const;

    // Gives the rest of the touch, from its press on, to the list the tile scrolls in.
    void handOverDrag(QMouseEvent* move);
    // Passes a move or the release of a touch handed over on to the list.
    void forward(QMouseEvent* event);

    // The touch under way: pressed on this tile, and whether it became a drag.
    bool pressed_ = false;
    bool dragged_ = false;
    QPointF pressGlobal_;
    quint64 pressTime_ = 0;
    QPointer<uikit::ScrollView> handedTo_;
    std::optional<UserObjectInfo> userInfo_;
    uikit::Label* nickName_;
    uikit::ActivityIndicatorView* indicator_;
    std::function<void(const UserObjectInfo&)> onSelect_;
    std::shared_ptr<AvatarCache> avatars_;
    bool avatarPending_ = false;
};
