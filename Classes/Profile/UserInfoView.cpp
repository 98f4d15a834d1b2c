/*
 * The own profile's header, built on ProfileHeaderView with an edit mark, a placeholder signature
 * and a tappable signature area. Album indexes shift by one only while an avatar record is set,
 * through albumIndex. setIsEdit adds or removes a trailing add item and keeps the grid and the
 * no-photo picture in step with it. The grid's sorting callbacks swap album entries, and while a
 * cell or scroll view is dragged the enclosing scroll view stops scrolling. A cell dropped over
 * the avatar swaps places with album element 0.
 */
#include "Classes/Profile/UserInfoView.h"

#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Profile/UserInfoViewDelegate.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "Classes/Widgets/AvatarPixels.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <utility>

namespace {

const QColor kDropBorder = Qt::blue;

}  // namespace

UserInfoView::UserInfoView(const QRectF& frame, uikit::View* superview)
    : ProfileHeaderView(Owner::Own, frame, superview) {
    // A child of the nickname label, so its frame is relative to the label: 180 points from its
    // left.
    editMark_ =
        new uikit::ImageView(uikit::Image::named("userinfo_edit_btn_normal.png"), nickNameLab_);
    editMark_->setObjectName(QStringLiteral("editMark"));
    editMark_->setFrame(QRectF(180, 0, 30, 30));
    signatureLb_->setText(QStringLiteral("说点什么吧..."));
    signatureLb_->setFrame(QRectF(96, 42, 176, 20));
    singnatureView_ = new uikit::View(QRectF(128, 40, 182, 72), this);
    singnatureView_->setObjectName(QStringLiteral("singnatureView"));
    singnatureView_->setBackgroundColor(Qt::transparent);
    singnatureView_->setUserInteractionEnabled(true);
}

UserPhotoInfoPtr UserInfoView::makeAddItem() {
    auto item = std::make_shared<UserPhotoInfo>();
    item->isAddObjectBtn = true;
    item->photoPath = foundation::Bundle::mainBundle().pathForResource(
        QStringLiteral("userinfo_AddPhoto"), QStringLiteral("png"));
    return item;
}

void UserInfoView::setSignatureText(const QString& text) {
    // A null string leaves the placeholder; an empty but non-null string still replaces it.
    if (!text.isNull()) {
        ProfileHeaderView::setSignatureText(text);
    }
}

void UserInfoView::setAvatarInfo(const UserPhotoInfoPtr& avatar) {
    if (avatar == nullptr) {
        return;
    }
    avatarInfo_ = avatar;
    // With no path, the record is still kept, which shifts albumIndex, but the avatar view keeps
    // its old picture.
    if (!avatar->photoPath.isEmpty()) {
        avatarView_->setImage(uikit::Image::withContentsOfFile(avatar->photoPath, kAvatarPixels));
        avatarView_->setBorderColor(Qt::white);
    }
}

int UserInfoView::albumIndex(int position) const {
    // With an avatar record, grid position 0 shows album element 1; without one, it shows element
    // 0.
    return avatarInfo_ != nullptr ? position + 1 : position;
}

bool UserInfoView::photoCanMove(const UserPhotoInfo& photo) const {
    return isEdit_ && !photo.isAddObjectBtn;
}

void UserInfoView::photosViewCreated(GridView& gridView) {
    gridView.setSortingDelegate(this);
    gridView.setDelegate(this);
}

bool UserInfoView::hasTrailingAddItem() const {
    return !album_->empty() && album_->back()->isAddObjectBtn;
}

void UserInfoView::setIsEdit(bool edit) {
    const bool wasEditing = isEdit_;
    isEdit_ = edit;
    if (edit) {
        // Calling setIsEdit(true) again does not add a second add item.
        if (wasEditing && hasTrailingAddItem()) {
            return;  // one add item is enough
        }
        if (photosView_ != nullptr) {
            // The room check counts the avatar: with photosMax_ 8, an album of 8 gets no add item.
            // The reload comes before the push so that numberOfItems still gives the old count,
            // and the new item fades in at the end.
            if (int(album_->size()) < photosMax_ && !hasTrailingAddItem()) {
                showNoPhoto(false);
                photosView_->reloadData();
                album_->push_back(makeAddItem());
                photosView_->insertObjectAtIndex(photosView_->numberOfItems(),
                                                 GridView::ItemAnimationFade);
            } else {
                photosView_->reloadData();
            }
        } else {
            // With no grid yet, the add item goes in first, so the new grid loads it along with
            // the photos.
            if (int(album_->size()) < photosMax_ && !hasTrailingAddItem()) {
                album_->push_back(makeAddItem());
            }
            commendInitPhotosView();
            showNoPhoto(false);
            photosView_->reloadData();
        }
        return;
    }
    // On an empty album, leaving edit mode touches neither the grid nor the no-photo picture.
    if (album_->empty()) {
        return;
    }
    if (hasTrailingAddItem()) {
        album_->pop_back();
    }
    // Once the add item is gone, an album holding only the avatar has nothing left for the grid,
    // so the grid is removed and the no-photo picture shown.
    if (!hasGridItems()) {
        removePhotosView();
        showNoPhoto(true);
    } else if (photosView_ != nullptr) {
        photosView_->reloadData();
    }
}

void UserInfoView::didTapOnItemAtIndex(GridView&, int index) {
    // The delegate gets the album index, not the grid position.
    const int album = albumIndex(index);
    const UserPhotoInfoPtr photo = photoAt(album);
    if (photo == nullptr || delegate_ == nullptr) {
        return;
    }
    if (photo->isAddObjectBtn) {
        // The add item adds; it never opens the browser.
        if (isEdit_) {
            delegate_->addNewPhoto();
        }
        return;
    }
    delegate_->checkPhotoDetailWithEidt(album, isEdit_);
}

void UserInfoView::exchangeItemAtIndex(GridView&, int index1, int index2) {
    const int a = albumIndex(index1);
    const int b = albumIndex(index2);
    if (photoAt(a) != nullptr && photoAt(b) != nullptr) {
        // Swapping the album entries keeps their order the same as the grid's as cells change
        // places.
        std::swap(album_->at(a), album_->at(b));
    }
}

uikit::ScrollView* UserInfoView::enclosingScrollView() const {
    // The nearest ScrollView among the ancestors; nested ones further up are left alone.
    for (uikit::View* view = superview(); view != nullptr; view = view->superview()) {
        if (auto* scroll = qobject_cast<uikit::ScrollView*>(view)) {
            return scroll;
        }
    }
    return nullptr;
}

void UserInfoView::setEnclosingScrollEnabled(bool enabled) {
    if (uikit::ScrollView* scroll = enclosingScrollView()) {
        scroll->setScrollEnabled(enabled);
    }
}

void UserInfoView::didStartMovingCell(GridView&, GridViewCell*) {
    // Scrolling stays off while a cell moves, so the drag moves the cell and not the page;
    // didEndMovingCell turns it back on.
    setEnclosingScrollEnabled(false);
}

void UserInfoView::scrollViewWillBeginDragging(uikit::ScrollView&) {
    setEnclosingScrollEnabled(false);
}

void UserInfoView::scrollViewDidEndDragging(uikit::ScrollView&, bool) {
    setEnclosingScrollEnabled(true);
}

void UserInfoView::theMoveItemFrame(GridView& gridView, const QRectF& frame) {
    // The grid's replaceWithAvatar flag, set here, is what didEndMovingCell reads on release; the
    // border colour shows the user that a drop will land.
    const bool over = frame.intersects(avatarView_->frame());
    gridView.setReplaceWithAvatar(over);
    avatarView_->setBorderColor(over ? kDropBorder : Qt::white);
}

void UserInfoView::didEndMovingCell(GridView& gridView, GridViewCell* cell) {
    setEnclosingScrollEnabled(true);
    if (gridView.replaceWithAvatar()) {
        dropOnAvatar(gridView, cell);
    }
}

void UserInfoView::dropOnAvatar(GridView& gridView, GridViewCell* cell) {
    const int position = gridView.positionForItemSubview(cell);
    // The flag and the border are reset before any checks, so they are cleared even when the drop
    // is refused.
    gridView.setReplaceWithAvatar(false);
    avatarView_->setBorderColor(Qt::white);
    const int index = albumIndex(position);
    // A cell the grid cannot place gives a negative position and no photo.
    const UserPhotoInfoPtr photo = position >= 0 ? photoAt(index) : nullptr;
    // index > 0 keeps the avatar from swapping with itself, and the add item never becomes the
    // avatar. With an avatar set, position 2 maps to index 3, elements 0 and 3 swap, and that
    // photo shows as the avatar.
    if (photo != nullptr && index > 0 && !photo->isAddObjectBtn) {
        std::swap(album_->at(0), album_->at(index));
        setAvatarInfo(photo);
    }
    // Even when nothing changes places, the dropped cell goes back into the grid rather than
    // staying where it was let go.
    gridView.replaceMoveItemWithTheOutsideCell();
}
