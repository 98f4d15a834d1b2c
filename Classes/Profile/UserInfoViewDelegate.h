#pragma once

// What the own profile's header asks of its screen; both are optional.
class UserInfoViewDelegate {
  public:
    virtual ~UserInfoViewDelegate() = default;

    // The add item was tapped in edit mode.
    virtual void addNewPhoto() {}
    // A photo was tapped: its index in the album and whether the header is in edit mode.
    virtual void checkPhotoDetailWithEidt(int /*index*/, bool /*isEdit*/) {}
};
