#pragma once

#include "Classes/Chat/Cells/ChatMessageBaseCell.h"
#include "Classes/Chat/Cells/CQStyleString.h"
#include "Classes/Store/FriendRequestStatus.h"

class CQLinkTextView;
class CQLinkTextViewDelegate;

namespace uikit {
class Button;
}

// A friend request or notice in the system account's dialogue: the message in a bubble with
// the requester's name as its one link, and for a request still waiting for an answer an
// accept and a refuse button inside the bubble (the screen wires them).
class FriendRequestCell : public ChatMessageBaseCell {
    Q_OBJECT

  public:
    // `delegate` (not owned) is told of taps on the name.
    FriendRequestCell(const QString& reuseIdentifier, CQLinkTextViewDelegate* delegate);

    // Shows `message` for a request of `type`, with the name at `nameRange` as its link, and
    // sets the cell's height.
    void setFriendRequstViewTypeAndMsg(int type, const QString& message,
                                       const TextRange& nameRange);

    CQLinkTextView* requestView() const { return requestView_; }
    uikit::Button* acceptRequest() const { return accept_; }
    uikit::Button* refuseRequest() const { return refuse_; }

  protected:
    void layoutSubviews() override;
    void editingChanged(bool editing) override;

  private:
    CQLinkTextView* requestView_;
    uikit::Button* accept_;
    uikit::Button* refuse_;
};
