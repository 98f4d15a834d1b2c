/*
 * Builds a profile header with a background, avatar, nickname, signature, a row of album photos
 * and a hint bubble, with some images chosen by whether the profile is the user's own.
 * setUserPhotosInfo decides the lower part. When the album has grid items, it creates or reloads a
 * GridView that gets its item count and cells from this view's data source methods. Otherwise the
 * grid is removed and a no-photo picture takes its place. The hint bubble and the no-photo picture
 * are made on first need and reused, and the hint is raised above whatever is added later.
 */
#include "Classes/Profile/ProfileHeaderView.h"

#include "Classes/Profile/ProfileAvatarView.h"
#include "Classes/Widgets/GridView/GridView.h"
#include "Classes/Widgets/GridView/GridViewCell.h"
#include "Classes/Widgets/GridView/GridViewLayoutStrategyFactory.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <algorithm>

namespace {

// Shared by the signature label and the hint lines.
const QColor kSignatureGrey = QColor::fromRgbF(0.85, 0.85, 0.85);
// Duration of the hint's fade-in when it is shown animated.
constexpr double kHintFadeSeconds = 0.4;

}  // namespace

ProfileHeaderView::ProfileHeaderView(Owner owner, const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview), owner_(owner) {
    auto* background = new uikit::ImageView(
        uikit::Image::named(owner == Owner::Own ? "userinfo_bg.jpg" : "userinfo_bg.png"), this);
    // The background is placed 68 points above the header's top edge, so only its lower part lines
    // up with the header.
    background->setFrame(QRectF(0, -68, 320, 250));

    avatarView_ = new ProfileAvatarView(QRectF(8, 14, PhotoSide, PhotoSide), this);
    avatarView_->setObjectName(QStringLiteral("userAvatarView"));
    avatarView_->setImage(
        uikit::Image::named(owner == Owner::Own ? "userinfo_icon.png" : "friend_icon.png"));

    nickNameLab_ = new uikit::Label(QRectF(96, 10, 210, 30), this);
    nickNameLab_->setObjectName(QStringLiteral("nickNameLab"));
    nickNameLab_->setFont(uikit::Font::systemFont(14));
    nickNameLab_->setBackgroundColor(Qt::transparent);

    signatureLb_ = new uikit::Label(QRectF(96, 42, 176, 20), this);
    signatureLb_->setObjectName(QStringLiteral("signatureLabel"));
    signatureLb_->setFont(uikit::Font::systemFont(13));
    signatureLb_->setTextColor(kSignatureGrey);
    signatureLb_->setBackgroundColor(Qt::transparent);
    signatureLb_->setLineBreakMode(uikit::LineBreakMode::WordWrap);
    signatureLb_->setNumberOfLines(0);
}

void ProfileHeaderView::setSignatureText(const QString& text) {
    signatureText_ = text;
    signatureLb_->setText(text);
    // The label's text is measured against a 176 by 50 box, then both sides are clamped to it. For
    // example, text measuring 300 by 60 gets a 176 by 50 frame, and short text shrinks the frame
    // to fit.
    const QSizeF fit = signatureLb_->sizeThatFits(QSizeF(176, 50));
    signatureLb_->setFrame(
        QRectF(96, 42, std::min(fit.width(), 176.0), std::min(fit.height(), 50.0)));
}

QString ProfileHeaderView::signatureText() const {
    return signatureText_;
}

void ProfileHeaderView::setUserPhotosInfo(const UserPhotoAlbumPtr& album) {
    // A null album becomes an empty one, so every later use of album_ can dereference it without a
    // check.
    album_ = album != nullptr ? album : std::make_shared<UserPhotoAlbum>();
    if (!hasGridItems()) {
        // Never an empty grid: the no-photo picture stands in its place.
        removePhotosView();
        // The no-photo state always brings the hint back without animation.
        showNoPhoto(true);
        alertUserViewIsHidden(false, false);
        return;
    }
    showNoPhoto(false);
    if (photosView_ == nullptr) {
        commendInitPhotosView();
    } else {
        photosView_->reloadData();
    }
    // With exactly two album entries, the hint is also shown without animation.
    if (album_->size() == 2) {
        alertUserViewIsHidden(false, false);
    }
}

UserPhotoInfoPtr ProfileHeaderView::photoAt(int index) const {
    // An out-of-range index gives null rather than reaching at().
    return index >= 0 && index < int(album_->size()) ? album_->at(index) : nullptr;
}

bool ProfileHeaderView::hasGridItems() const {
    // Two or more entries count as grid items, and so does a lone add-button entry. A lone
    // ordinary photo does not, so it gets the no-photo picture.
    return album_->size() >= 2 || (album_->size() == 1 && album_->front()->isAddObjectBtn);
}

// Calling this again while the grid exists does nothing.
void ProfileHeaderView::commendInitPhotosView() {
    if (photosView_ != nullptr) {
        return;
    }
    photosView_ = new GridView(QRectF(0, 102, 320, 80), this);
    photosView_->setObjectName(QStringLiteral("userPhotosView"));
    photosView_->setLayoutStrategy(GridViewLayoutStrategyFactory::strategyFromType(1));
    photosView_->setBackgroundColor(Qt::transparent);
    photosView_->setStyle(GridView::Style::Swap);
    photosView_->setMinEdgeInsets(QMarginsF(8, 2, 0, 2));
    photosView_->setMainSuperView(this);
    photosView_->setCanMoveOutside(true);
    photosView_->setActionDelegate(this);
    // The hook runs on the configured grid before the data source is set.
    photosViewCreated(*photosView_);
    photosView_->setDataSource(this);
    photosView_->show();
    // A grid created after the hint would otherwise cover it, since both are children of this
    // view.
    if (hint_ != nullptr) {
        hint_->raise();
    }
}

void ProfileHeaderView::removePhotosView() {
    if (photosView_ != nullptr) {
        photosView_->removeFromSuperview();
        // Removal is immediate, but deletion is deferred to the event loop.
        photosView_->deleteLater();
        photosView_ = nullptr;
    }
}

void ProfileHeaderView::showNoPhoto(bool shown) {
    if (!shown) {
        if (defualtPhoto_ != nullptr) {
            defualtPhoto_->removeFromSuperview();
            defualtPhoto_->deleteLater();
            defualtPhoto_ = nullptr;
        }
        return;
    }
    if (defualtPhoto_ == nullptr) {
        defualtPhoto_ = new uikit::ImageView(uikit::Image::named("userinfo_NoPhoto.png"), this);
        defualtPhoto_->setObjectName(QStringLiteral("noPhoto"));
        defualtPhoto_->setFrame(QRectF(8, 104, PhotoSide, PhotoSide));
        defualtPhoto_->show();
    }
}

void ProfileHeaderView::alertUserViewIsHidden(bool hidden, bool animated) {
    // Hiding never creates the hint; it only hides one that already exists.
    if (hidden) {
        if (hint_ != nullptr) {
            hint_->setHidden(true);
        }
        return;
    }
    if (hint_ == nullptr) {
        auto* hint = new uikit::ImageView(uikit::Image::named("userinfo_tipbg.png"), this);
        hint->setObjectName(QStringLiteral("hint"));
        hint->setFrame(QRectF(217, 142, 103, 40));
        const bool own = owner_ == Owner::Own;
        const QString lines[] = {
            own ? QStringLiteral("添加照片") : QStringLiteral("和Ta聊天"),
            own ? QStringLiteral("获得更多关注") : QStringLiteral("获取更多照片")};
        for (int line = 0; line < 2; ++line) {
            auto* label = new uikit::Label(QRectF(0, line * 18, 92, 16), hint);
            label->setText(lines[line]);
            label->setFont(uikit::Font::systemFont(13));
            label->setTextColor(kSignatureGrey);
            label->setTextAlignment(uikit::TextAlignment::Right);
            label->setBackgroundColor(Qt::transparent);
        }
        hint_ = hint;
        hint->show();
    }
    hint_->setHidden(false);
    hint_->raise();
    // The fade runs from alpha 0 to 1. The QPointer lets the animation block skip the update if
    // the hint is destroyed first.
    if (animated) {
        hint_->setAlpha(0);
        QPointer<uikit::View> hint = hint_;
        uikit::Animation::animate(kHintFadeSeconds, [hint] {
            if (hint != nullptr) {
                hint->setAlpha(1);
            }
        });
    }
}

int ProfileHeaderView::numberOfItemsInGridView(GridView&) {
    // The count is the album size minus albumIndex(0), never below zero.
    return std::max(0, int(album_->size()) - albumIndex(0));
}

GridViewCell* ProfileHeaderView::cellForItemAtIndex(GridView& gridView, int index) {
    // A new cell is built only when the grid has none to reuse.
    GridViewCell* cell = gridView.dequeueReusableCell();
    if (cell == nullptr) {
        cell = new GridViewCell(QRectF(0, 0, PhotoSide, PhotoSide));
    }
    uikit::ImageView* image = cell->getImageView();
    // The frame is reset because a reused cell may carry a different one.
    image->setFrame(QRectF(0, 0, PhotoSide, PhotoSide));
    const UserPhotoInfoPtr photo = photoAt(albumIndex(index));
    // The picture starts empty, so a missing photo or empty path clears any image a reused cell
    // still shows.
    uikit::Image picture;
    if (photo != nullptr && !photo->photoPath.isEmpty()) {
        picture =
            uikit::Image::withContentsOfFile(photo->photoPath, QSize(PhotoSide, PhotoSide) * 2);
        // A file that is no picture, or too large a one, shows the no-photo picture.
        if (picture.isNull())
            picture = uikit::Image::named("userinfo_NoPhoto.png");
    }
    image->setImage(picture);
    // A cell can be moved only when it has a photo and photoCanMove accepts it.
    cell->setCanMove(photo != nullptr && photoCanMove(*photo));
    return cell;
}
