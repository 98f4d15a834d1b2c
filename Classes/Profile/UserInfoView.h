#pragma once

#include "Classes/Profile/ProfileHeaderView.h"
#include "Classes/Widgets/GridView/GridViewSortingDelegate.h"

class UserInfoViewDelegate;

namespace uikit {
class ImageView;
class ScrollView;
}  // namespace uikit

// The own profile's header. In edit mode the album ends with the add item (while there is room),
// the photos can be reordered by dragging, and a photo dropped on the avatar becomes the avatar:
// the two change places in the album. The screen publishes the new order when it saves.
class UserInfoView : public ProfileHeaderView, public GridViewSortingDelegate {
    Q_OBJECT

  public:
    explicit UserInfoView(const QRectF& frame = QRectF(0, 0, 320, 182),
                          uikit::View* superview = nullptr);

    // Not owned.
    void setDelegate(UserInfoViewDelegate* delegate) { delegate_ = delegate; }
    // The most elements the album may hold, the avatar included (8 for the own profile).
    int photosMax() const { return photosMax_; }
    void setPhotosMax(int count) { photosMax_ = count; }

    // "说点什么吧..." stays until a signature is set; a null text changes nothing.
    void setSignatureText(const QString& text) override;
    // The avatar's record (null is ignored); its picture shows when it has one.
    const UserPhotoInfoPtr& avatarInfo() const { return avatarInfo_; }
    void setAvatarInfo(const UserPhotoInfoPtr& avatar);

    // Entering edit mode appends the add item while the album has room; leaving removes it.
    bool isEdit() const { return isEdit_; }
    void setIsEdit(bool edit);

    // The area over the signature that the screen makes tappable.
    uikit::View* singnatureView() const { return singnatureView_; }
    uikit::ImageView* editMark() const { return editMark_; }

    // The add item: a record showing the add button's picture.
    static UserPhotoInfoPtr makeAddItem();

    void didTapOnItemAtIndex(GridView& gridView, int index) override;
    void moveItemAtIndex(GridView&, int, int) override {}
    void exchangeItemAtIndex(GridView& gridView, int index1, int index2) override;
    void didStartMovingCell(GridView& gridView, GridViewCell* cell) override;
    void didEndMovingCell(GridView& gridView, GridViewCell* cell) override;
    void theMoveItemFrame(GridView& gridView, const QRectF& frame) override;
    void scrollViewWillBeginDragging(uikit::ScrollView&) override;
    void scrollViewDidEndDragging(uikit::ScrollView&, bool willDecelerate) override;

  protected:
    int albumIndex(int position) const override;
    bool photoCanMove(const UserPhotoInfo& photo) const override;
    void photosViewCreated(GridView& gridView) override;

  private:
    // The table (or other scroll view) this header lies in, or null.
    uikit::ScrollView* enclosingScrollView() const;
    void setEnclosingScrollEnabled(bool enabled);
    bool hasTrailingAddItem() const;
    void dropOnAvatar(GridView& gridView, GridViewCell* cell);

    UserInfoViewDelegate* delegate_ = nullptr;
    int photosMax_ = 8;
    bool isEdit_ = false;
    UserPhotoInfoPtr avatarInfo_;
    uikit::View* singnatureView_;
    uikit::ImageView* editMark_;
};
