#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "Classes/Rooms/RoomServices.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/AlertViewDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"

namespace uikit {
class NavigationBar;
class NavigationController;
}  // namespace uikit

// The friend picker, presented modally: with isShowAllFriends it starts a room (one friend
// chosen opens the one-to-one chat instead; more ask for the room's name, the core creates the
// room and, once it is there, the chosen friends are invited, the room is stored and opened);
// without, it invites the chosen friends into the room `roomName` and offers only friends who
// are not members yet.
class InvitedFriendViewController : public uikit::ViewController,
                                    public uikit::TableViewDataSource,
                                    public uikit::TableViewDelegate,
                                    public uikit::AlertViewDelegate {
    Q_OBJECT

  public:
    // The last message stored for a room the user created, with the members' numbers.
    static constexpr const char* CreatedRoomText = "你邀请%1一起聊天";

    explicit InvitedFriendViewController(RoomServices services, QObject* parent = nullptr);
    ~InvitedFriendViewController() override;

    bool isShowAllFriends = true;
    // The typed room name (new room) or the existing room's address (invite mode).
    QString roomName;

    // Confirm: see the class comment.
    void doneSelect();
    void cancelSelect();
    // The room-created notice for `roomJid`.
    void createMUCRoomSuccess(const QString& roomJid);

    const coredata::ConstObjectList& allFriends() const { return allFriendsArray_; }
    const coredata::ConstObjectList& chosen() const { return addChatRoomArray_; }
    uikit::TableView* tableView() const { return tableView_; }
    uikit::NavigationBar* navigationBar() const { return bar_; }
    // The room-name alert and its field while it is up, else null.
    uikit::AlertView* nameAlert() const { return inputAlertView_; }
    uikit::TextField* nameField() const { return nameField_; }
    // Whether the wait for the room is under way.
    bool waitingForRoom() const;

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void alertViewClickedButtonAtIndex(uikit::AlertView* alert, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;

  private:
    void showNameAlert();
    void inpuntTextChange();
    void updateTitle();
    void dismiss();
    // The navigation of the screen that presented the picker; null when none.
    uikit::NavigationController* presenterNavigation() const;
    // Invites each chosen friend into `room`; the numbers of those whose invitation went out,
    // each followed by a comma.
    QString inviteChosen(const QString& room);

    RoomServices services_;
    coredata::ConstObjectList allFriendsArray_;
    coredata::ConstObjectList addChatRoomArray_;
    QPointer<uikit::TableView> tableView_;
    uikit::NavigationBar* bar_ = nullptr;
    QPointer<uikit::ActivityIndicatorView> indicator_;
    QPointer<uikit::AlertView> inputAlertView_;
    QPointer<uikit::TextField> nameField_;
    std::optional<foundation::NotificationCenter::Token> textObserver_;
    bool dismissed_ = false;
};
