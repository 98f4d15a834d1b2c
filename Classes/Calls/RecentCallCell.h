#pragma once

#include "Classes/Friends/MyFriendsViewCell.h"

namespace uikit {
class Button;
}

// One row of the call history: the friends list's row with a status mark of its own at the right
// (missed, received, placed).
class RecentCallCell : public MyFriendsViewCell {
    Q_OBJECT

  public:
    explicit RecentCallCell(const QString& reuseIdentifier = {});

    // The status mark in place of the friends list's action button.
    uikit::Button* contactsStatus() const { return status_; }

  private:
    uikit::Button* status_;
};
