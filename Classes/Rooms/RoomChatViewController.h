#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatMessageCells.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/Input/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/Input/InputMoreViewDelegate.h"
#include "Classes/Chat/MemberAvatars.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class ChatLayoutMover;
class InputMoreView;
class RoomWriter;
class SessionLink;
class TextInputView;
namespace foundation {
struct Notification;
}
namespace uikit {
class ImagePickerController;
class TableView;
class View;
}  // namespace uikit

// What the program hands a room screen: the chat services, and the writer of the rooms, which
// records what the screen changes about its room. Both outlive the screen.
struct RoomChatServices {
    ChatServices chat;
    RoomWriter& rooms;
};

// What the private and the city room screens share: the room's messages with date rows in a
// table, each member's messages beside the member's picture, the input bar and the more panel,
// from which the user sends texts, pictures and voice clips into the room; pasted pictures and
// clips, resends, cancelled uploads, upload progress and clips played. The room's new messages
// reach it through UpdateChatRoomMessageNotification while the conversation on screen names it.
// A screen built on it adds what sits above its messages and how it joins and leaves.
class RoomChatViewController : public uikit::ViewController,
                               public uikit::TableViewDataSource,
                               public uikit::TableViewDelegate,
                               public HPGrowingTextViewDelegate,
                               public InputMoreViewDelegate,
                               public SendImageControllerDelegate {
    Q_OBJECT

  public:
    // The room's name (the local part of its address).
    const QString& chatRoomJid() const { return core_->jid(); }

    const ChatHistoryRows& history() const { return core_->history(); }
    uikit::TableView* tableView() const { return tableView_; }
    TextInputView* inputBar() const { return inputBar_; }
    // The more panel, made on first use.
    InputMoreView* getIuputMoreView();
    ChatLayoutMover& layoutMover() { return *mover_; }
    // The table row of a shown message; -1 when it is not shown.
    int tableRowOf(const coredata::ManagedObjectPtr& message) const;

    // The user's actions, as the cells and the bar call them.
    bool sendText(const QString& text);
    void playVoice(const coredata::ManagedObjectPtr& message);
    void showImageDetail(const coredata::ManagedObjectPtr& message);
    void handleImageMessage(const coredata::ManagedObjectPtr& message, int tag);
    void resendMessage(const coredata::ManagedObjectPtr& message);
    void inputImageOrVoice();

    // The notices the screen follows.
    void recvChatRoomMessage(const foundation::Notification& notice);
    void fileSendProgress(const foundation::Notification& notice);

    // Table.
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    uikit::CellEditingStyle editingStyleForRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;

    // Input bar and more panel.
    void growingTextViewWillChangeHeight(HPGrowingTextView& view, double height) override;
    bool growingTextViewShouldReturn(HPGrowingTextView& view) override;
    void growingTextViewSendCopyFile(HPGrowingTextView& view, const QString& path,
                                     int fileType) override;
    void showCamera() override;
    void showPhotoLibrary() override;
    void backToMainButton() override;
    void recordVioceComplete(const QString& fileName) override;
    void sendRecordStatus(int status) override;
    void sendImageFile(const QString& imagePath, const QString& preViewPath) override;

  protected:
    // `firstRow`: table rows above the first message (a screen's own top rows).
    RoomChatViewController(RoomChatServices services, int firstRow, QObject* parent);
    ~RoomChatViewController() override;

    // Another room: the shown messages are dropped.
    void setRoom(const QString& roomJid);
    // Builds the table at `tableFrame`, the input bar and the layout mover into `view`.
    void buildChatViews(uikit::View* view, const QRectF& tableFrame);
    // (Re)registers the screen's observers.
    virtual void observeNotifications();
    // A stored row of this room arrived (live or from the history).
    virtual void showReceived(const coredata::ManagedObjectPtr& message, const QVariantMap& info);
    // Something changed in the list (sent, received, deleted).
    virtual void messagesChanged() {}
    // The keyboard or the more panel came up (`covered`) or went.
    virtual void inputCoverChanged(bool /*covered*/) {}
    // The rows above the first message.
    virtual uikit::TableViewCell* topRowCell(uikit::TableView& tableView, int row);
    virtual double topRowHeight(int row);
    // The picture beside a member's message.
    uikit::Image avatarOf(const coredata::ManagedObjectPtr& message, bool own);
    // The profile of the member who sent `message`.
    virtual void checkSender(const coredata::ManagedObjectPtr& message);
    void reloadAndScroll();
    void reloadMessage(const coredata::ManagedObjectPtr& message);
    void appendOwn(const coredata::ManagedObjectPtr& message);
    // Stops a clip, drops the keyboard; before the screen is covered or goes.
    void quietDown();

    ChatScreenCore& core() { return *core_; }
    RoomWriter& roomWriter() { return rooms_; }
    SessionLink& session() const { return core_->session(); }
    // Opens the profile of the member `userJid`, as one met in this kind of room.
    void showProfile(const QString& userJid);
    // How the members of this kind of room relate to the user (Navigator::FriendShip).
    virtual int memberRelation() const;
    // Set while a picker, picture or profile covers the screen, so covering it does not count
    // as leaving the room.
    bool isShowOtherView_ = false;
    bool loaded_ = false;

  private:
    void presentPicker(int sourceType);

    RoomWriter& rooms_;
    int firstRow_;
    std::unique_ptr<ChatScreenCore> core_;
    std::unique_ptr<ChatMessageCells> cells_;
    std::unique_ptr<ChatLayoutMover> mover_;
    uikit::TableView* tableView_ = nullptr;
    TextInputView* inputBar_ = nullptr;
    InputMoreView* inputMoreView_ = nullptr;
    QPointer<uikit::ImagePickerController> imagePicker_;
    uikit::Image ownIcon_;
    std::unique_ptr<MemberAvatars> memberAvatars_;
};
