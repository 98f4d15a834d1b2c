#pragma once

#include "platform/uikit/View.h"

#include <QString>

namespace uikit {
class ImageView;
}

// An item of the grid view: one picture in an image view made on demand. A cell may be barred
// from being dragged; a movable cell rocks while the grid is editing or while it is dragged.
class GridViewCell : public uikit::View {
    Q_OBJECT

  public:
    explicit GridViewCell(const QRectF& frame = {}, uikit::View* superview = nullptr);

    // The cell's 74 x 74 image view at (0, 0), made and added on the first request.
    uikit::ImageView* getImageView();

    // Whether the cell may be dragged or displaced by a drag, and may enter editing. No at first.
    bool canMove() const { return canMove_; }
    void setCanMove(bool canMove) { canMove_ = canMove; }

    // Editing makes a movable cell rock; a cell that cannot move ignores it.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    // Rocks (true) or stills (false) the cell while it is dragged; a no-op when unchanged.
    void shake(bool on);
    bool isInShakingMode() const { return inShakingMode_; }

    // Back to a fresh cell before the grid hands it out again: not editing, not rocking.
    virtual void prepareForReuse();

    QString reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const QString& identifier) { reuseIdentifier_ = identifier; }

  private:
    uikit::ImageView* imageView_ = nullptr;
    bool canMove_ = false;
    bool editing_ = false;
    bool inShakingMode_ = false;
    QString reuseIdentifier_;
};
