/*
 * Gives a grid item an image view made on first use and tracks two causes of rocking, editing and
 * dragging, both shown through ViewGridAdditions::shakeStatus; reuse clears both and stills the
 * cell.
 */
#include "Classes/Widgets/GridView/GridViewCell.h"

#include "Classes/Widgets/GridView/ViewGridAdditions.h"
#include "platform/uikit/ImageView.h"

GridViewCell::GridViewCell(const QRectF& frame, uikit::View* superview)
    : uikit::View(frame, superview) {
    setAutoresizesSubviews(false);
}

uikit::ImageView* GridViewCell::getImageView() {
    if (imageView_ == nullptr) {
        imageView_ = new uikit::ImageView(QRectF(0, 0, 74, 74));
        addSubview(imageView_);
    }
    return imageView_;
}

void GridViewCell::setEditing(bool editing, bool /*animated*/) {
    // A cell that cannot move never enters editing, and a repeated state returns early, so
    // shakeStatus runs only on a real change.
    if (!canMove_ || editing == editing_) {
        return;
    }
    editing_ = editing;
    ViewGridAdditions::shakeStatus(this, editing);
}

void GridViewCell::shake(bool on) {
    if (on == inShakingMode_) {
        return;
    }
    inShakingMode_ = on;
    // Editing keeps its own rocking when the drag ends.
    if (!editing_) {
        ViewGridAdditions::shakeStatus(this, on);
    }
}

// Both flags are cleared so later setEditing or shake calls see a still cell and act.
void GridViewCell::prepareForReuse() {
    editing_ = false;
    inShakingMode_ = false;
    ViewGridAdditions::shakeStatus(this, false);
}
