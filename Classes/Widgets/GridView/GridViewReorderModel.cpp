/*
 * Tracks where a dragged item would land and, for each position it passes over, reports which
 * other views change place; moving the views is left to the caller. begin arms the drag, moveTo
 * advances futurePosition_ and end returns it and clears it.
 */
#include "Classes/Widgets/GridView/GridViewReorderModel.h"

void GridViewReorderModel::begin(int position, int itemCount) {
    futurePosition_ = position;
    itemCount_ = itemCount;
}

GridMoveStep GridViewReorderModel::moveTo(int position,
                                          const std::function<GridSlot(int)>& slotAt) {
    if (!isMoving() || position < 0 || position == futurePosition_ || position >= itemCount_) {
        return {};
    }
    GridSlot slot = slotAt(position);
    if (slot == GridSlot::Fixed) {
        return {};
    }
    GridMoveStep step;
    // An Empty slot still moves the landing position but returns a None step, as there is no view
    // there to retag.
    if (slot == GridSlot::Movable) {
        if (style_ == Style::Swap) {
            step = {GridMoveStep::Kind::Exchange,
                    futurePosition_,
                    position,
                    {{position, futurePosition_}}};
        } else {
            step = shiftBetween(futurePosition_, position);
        }
    }
    futurePosition_ = position;
    return step;
}

GridMoveStep GridViewReorderModel::shiftBetween(int from, int to) const {
    GridMoveStep step{GridMoveStep::Kind::Move, from, to, {}};
    // The dragged item left `from`; the items up to `to` close the gap behind it.
    int direction = from < to ? -1 : 1;
    // Example: from 2 to 5 gives retags 5 to 4, 4 to 3 and 3 to 2; from 5 to 2 gives 2 to 3, 3 to
    // 4 and 4 to 5.
    for (int position = to; position != from; position += direction) {
        step.retags.push_back({position, position + direction});
    }
    return step;
}

int GridViewReorderModel::end() {
    int landing = futurePosition_;
    futurePosition_ = -1;
    itemCount_ = 0;
    return landing;
}
