#pragma once

#include <QString>


#include "Classes/Rooms/RoomChatViewController.h"
#include "platform/uikit/ActionSheetDelegate.h"

namespace uikit {
class Button;
class NavigationController;
}  // namespace uikit

// The chat screen of a private room: the room's stored messages a page of 15 at a time with
// date rows, texts, pictures and voice clips sent into the room, messages deleted in an editing
// mode, the member list, and leaving the room, which forgets it with its messages. Messages of
// other members come only from the store, as the room writer records them.
class MUCRoomViewController : public RoomChatViewController, public uikit::ActionSheetDelegate {
    Q_OBJECT

  public:
    static constexpr double kTopRowHeight = 40;
    static constexpr double kTopRowHeightWithMoreHistory = 80;
    static constexpr int kLeaveSheetTag = 1;
    static constexpr int kClearAllSheetTag = 2;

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
    uikit::Button* editButton() const { return editButton_; }
    uikit::Button* moreHistoryButton() const { return moreHistoryButton_; }
    const coredata::ConstObjectList& deleteArray() { return core().marked(); }

    // The user's actions, as the buttons call them.
    void checkMoreHistory();
    void invitedFriend();
    void leaveChatRoom();
    void editMessageRecord();
    void deleteMessage();
    void deleteCancel();
    void clearAllMessage();
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    uikit::TableViewCell* topRowCell(uikit::TableView& tableView, int row) override;
    double topRowHeight(int row) override;
    void messagesChanged() override;

  private:
    void leaveConfirmed();
    void hiddenDelToolbar();
    void dropMoreHistoryButton();
    void recordClosed();

    uikit::Button* exitButton_ = nullptr;
    uikit::Button* editButton_ = nullptr;
    uikit::Button* moreHistoryButton_ = nullptr;
    bool left_ = false;
};
