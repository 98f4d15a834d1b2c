#pragma once

#include "Classes/Profile/UserPhotoAlbum.h"
#include "Classes/Widgets/GridView/GridViewActionDelegate.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "Classes/Widgets/GridView/GridViewDataSource.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/View.h"

#include <QPointer>
#include <QString>

class ProfileAvatarView;

namespace uikit {
class Label;
}

// What the two profile headers share: the background, the avatar, the nickname and the
// signature, and the album laid out in a one-row grid of 76-point photos. The grid shows the
// album from element 1 on (element 0 is the avatar); an album with nothing for the grid shows
// the no-photo picture in its place. A hint beside the photos invites the user to add or to
// look at more.
class ProfileHeaderView : public uikit::View,
                          public GridViewDataSource,
                          public GridViewActionDelegate,
                          public uikit::ScrollViewDelegate {
    Q_OBJECT

  public:
    static constexpr double PhotoSide = 76;

    // Shows the signature, the label sized to it within 176 x 50 points.
    virtual void setSignatureText(const QString& text);
    QString signatureText() const;

    // Keeps the album (shared with the profile screen, not copied) and shows it.
    void setUserPhotosInfo(const UserPhotoAlbumPtr& album);
    const UserPhotoAlbumPtr& userPhotosInfo() const { return album_; }

    // The album's grid, made when first needed (null while the album shows none).
    GridView* userPhotosView() const { return photosView_; }
    ProfileAvatarView* userAvatarView() const { return avatarView_; }
    uikit::Label* nickNameLab() const { return nickNameLab_; }
    uikit::Label* signatureLabel() const { return signatureLb_; }
    // The no-photo picture while it shows, else null.
    uikit::ImageView* noPhotoView() const { return defualtPhoto_; }
    // The hint, once it was shown.
    uikit::View* hintView() const { return hint_; }

    // Hides the hint, or shows it (made on first use), fading in when `animated`.
    void alertUserViewIsHidden(bool hidden, bool animated);

    int numberOfItemsInGridView(GridView& gridView) override;
    QSizeF sizeForItemsInGridView(GridView&) override { return {PhotoSide, PhotoSide}; }
    GridViewCell* cellForItemAtIndex(GridView& gridView, int index) override;

  protected:
    enum class Owner { Own, Other };

    ProfileHeaderView(Owner owner, const QRectF& frame, uikit::View* superview);

    // The album index shown at grid position `position`.
    virtual int albumIndex(int position) const { return position + 1; }
    virtual bool photoCanMove(const UserPhotoInfo&) const { return false; }
    // The grid was just made: room for what only one header sets.
    virtual void photosViewCreated(GridView&) {}

    // The album's element at `index`, or null outside the album.
    UserPhotoInfoPtr photoAt(int index) const;
    // Whether the grid has anything to show: an album photo or the add item.
    bool hasGridItems() const;
    void commendInitPhotosView();
    void removePhotosView();
    void showNoPhoto(bool shown);

    Owner owner_;
    UserPhotoAlbumPtr album_ = std::make_shared<UserPhotoAlbum>();
    QPointer<GridView> photosView_;
    ProfileAvatarView* avatarView_;
    uikit::Label* nickNameLab_;
    uikit::Label* signatureLb_;
    QString signatureText_;
    QPointer<uikit::ImageView> defualtPhoto_;
    QPointer<uikit::View> hint_;
};
