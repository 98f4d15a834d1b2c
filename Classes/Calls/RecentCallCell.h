#pragma once

#include "Classes/Friends/MyFriendsViewCell.h"

namespace uikit {
class Button;
}

// One row of the call history: the friends list's row with a status mark of its own at the right:
// the call's direction as a picture (missed, received, placed) and how long it lasted.
class RecentCallCell : public MyFriendsViewCell {
    Q_OBJECT

  public:
    static constexpr QRectF StatusFrame{228, 17, 84, 28};

    explicit RecentCallCell(const QString& reuseIdentifier = {});

    // The status mark in place of the friends list's action button.
    uikit::Button* contactsStatus() const { return status_; }
    // Shows a call of `status` (CallHistoryWriter::Status) that lasted `seconds` of voice.
    void showCall(int status, double seconds);
    // "m:ss" (or "h:mm:ss" from an hour on); empty for no voice at all.
    static QString durationText(double seconds);

  protected:
    double textRight() const override;

  private:
    uikit::Button* status_;
};
