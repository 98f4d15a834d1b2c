#pragma once

// What another user's profile header asks of its screen.
class FriendInfoViewDelegate {
  public:
    virtual ~FriendInfoViewDelegate() = default;

    // A photo was tapped: its index in the album (never in edit mode).
    virtual void checkPhotoDetailWithEidt(int /*index*/, bool /*isEdit*/) {}
};
