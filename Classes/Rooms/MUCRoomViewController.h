#pragma once

#include <QString>

#include "Classes/Rooms/RoomChatViewController.h"

namespace uikit {
class Button;
class NavigationController;
}  // namespace uikit

// The chat screen of a private room: the room's stored messages a page of 15 at a time with
// date rows, texts, pictures and voice clips sent into the room, messages deleted in an editing
// mode, the member list, and leaving the room, which forgets it with its messages. Messages of
// other members come only from the store, as the room writer records them.
class MUCRoomViewController : public RoomChatViewController {
    Q_OBJECT

  public:
    static constexpr int kLeaveSheetTag = 1;

    explicit MUCRoomViewController(RoomChatServices services, QObject* parent = nullptr);
    ~MUCRoomViewController() override;

    // Makes the screen for the room `roomJid` titled `title` and pushes it on `navigation`.
    static MUCRoomViewController* pushOnto(uikit::NavigationController* navigation,
                                           RoomChatServices services, const QString& roomJid,
                                           const QString& title);

    QString chatRoomName() const { return title(); }
    void setChatRoomJid(const QString& roomJid);
    void setChatRoomName(const QString& name) { setTitle(name); }

    uikit::Button* exitButton() const { return exitButton_; }

    // The user's actions, as the buttons call them.
    void invitedFriend();
    void leaveChatRoom();
    // The answer to the leave sheet or the clear-all sheet.
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    uikit::Button* topRowOwnButton() const override { return exitButton_; }
    // The members button comes back in place of the editing mode's cancel button.
    void editingBarHidden() override { showMembersButton(); }

  private:
    void showMembersButton();
    void leaveConfirmed();
    void recordClosed();

    uikit::Button* exitButton_ = nullptr;
    bool left_ = false;
};
