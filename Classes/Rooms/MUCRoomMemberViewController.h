#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

#include "Classes/Rooms/RoomServices.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class InvitedFriendViewController;
namespace uikit {
class ActionSheet;
class Button;
}  // namespace uikit

// The members of a private room, the user among them: shown at once from the room's stored
// members, replaced when the server's member list arrives (which also updates the stored row).
// The title counts the members listed, the count the room's title shows. Its footer adds
// members (the friend picker in invite mode) and leaves the room, which deletes it with its
// messages.
class MUCRoomMemberViewController : public uikit::ViewController,
                                    public uikit::TableViewDataSource,
                                    public uikit::TableViewDelegate,
                                    public uikit::ActionSheetDelegate {
    Q_OBJECT

  public:
    MUCRoomMemberViewController(RoomServices services, const QString& roomJid,
                                QObject* parent = nullptr);
    ~MUCRoomMemberViewController() override;

    const QString& roomJid() const { return roomJid_; }
    // Each member: a contact row, or a number that is no contact (the user's own among them).
    struct Member {
        coredata::ConstObjectPtr contact;
        QString number;
    };
    const std::vector<Member>& members() const { return members_; }
    uikit::TableView* tableView() const { return tableView_; }

    // The server's member list of a room (MUCRoomMemberNotifiction's userInfo).
    void MUCRoomMembers(const QVariantMap& info);
    // The footer's buttons.
    InvitedFriendViewController* addMoreMember();
    void exitMUCRoom();
    uikit::ActionSheet* exitSheet() const { return exitSheet_; }

    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

  private:
    // Adds the member of `number` unless it is no number or listed already; whether it was
    // added.
    bool addMember(const QString& number);
    // The title with the count of the members listed.
    void showCount();
    void leave();

    RoomServices services_;
    QString roomJid_;
    std::vector<Member> members_;
    QPointer<uikit::TableView> tableView_;
    QPointer<uikit::ActionSheet> exitSheet_;
};
