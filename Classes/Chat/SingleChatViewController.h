#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatMessageCells.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/Input/HPGrowingTextViewDelegate.h"
#include "Classes/Chat/Input/InputMoreViewDelegate.h"
#include "Classes/Chat/SendImageControllerDelegate.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/ActionSheetDelegate.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class ChatLayoutMover;
class ChatSignals;
class IXmppClient;
class InputMoreView;
class TextInputView;
class VoiceClipPlayer;
namespace foundation {
struct Notification;
class Timer;
}  // namespace foundation
namespace uikit {
class BarButtonItem;
class Button;
class ImagePickerController;
class NavigationController;
class TableView;
class TableViewCell;
class View;
}  // namespace uikit

// The conversation with one other user: the stored history a page of 15 at a time with date
// rows, each message in a cell of its kind with its delivery status, voice clips played on a
// tap, deletion in an editing mode; below it the input bar and the more panel, from which it
// sends texts, pictures, voice clips and nudges; it forwards pasted pictures and clips, resends
// failed messages, cancels uploads and fetches failed pictures again; it tells the peer that
// the user types, talks, looks at the chat or left it, and shows what the peer does. While it
// is up, the conversation on screen names its peer, so the writers post its new messages and
// statuses.
class SingleChatViewController : public uikit::ViewController,
                                 public uikit::TableViewDataSource,
                                 public uikit::TableViewDelegate,
                                 public uikit::ActionSheetDelegate,
                                 public HPGrowingTextViewDelegate,
                                 public InputMoreViewDelegate,
                                 public SendImageControllerDelegate {
    Q_OBJECT

  public:
    // Rows of the table: the top row holds the profile, more-history and edit buttons.
    static constexpr double kTopRowHeight = 40;
    static constexpr double kTopRowHeightWithMoreHistory = 80;
    static constexpr double kDateRowHeight = ChatScreenCore::kDateRowHeight;
    static constexpr int kDeleteToolbarTag = ChatScreenCore::kDeleteToolbarTag;
    // Tags of a picture cell's accessory button: what it does.
    enum AccessoryTag {
        CancelUpload = ChatMessageCells::CancelUpload,
        ResendFile = ChatMessageCells::ResendFile,
        DownloadAgain = ChatMessageCells::DownloadAgain
    };

    // `services` outlive the screen.
    explicit SingleChatViewController(ChatServices services, QObject* parent = nullptr);
    ~SingleChatViewController() override;

    // Makes the screen for `jid` titled `name` and pushes it on `navigation` with the tab bar
    // hidden.
    static SingleChatViewController* pushOnto(uikit::NavigationController* navigation,
                                              ChatServices services, const QString& jid,
                                              const QString& name);

    // The peer's address and the title; set before the screen is shown.
    QString dialogueJid() const { return dialogueJid_; }
    void setDialogueJid(const QString& jid);
    QString dialogueName() const { return dialogueName_; }
    void setDialogueName(const QString& name);
    // Whether the peer is the service's news account (no calls, no profile, its own avatar).
    bool isNewsAccount() const;

    // What the screen shows and holds.
    const ChatHistoryRows& history() const { return core_->history(); }
    uikit::TableView* tableView() const { return tableView_; }
    TextInputView* inputBar() const { return inputBar_; }
    // The more panel, made on first use.
    InputMoreView* getIuputMoreView();
    uikit::Button* editButton() const { return editButton_; }
    uikit::Button* moreHistoryButton() const { return moreHistoryButton_; }
    uikit::Button* friendInfoButton() const { return friendInfoButton_; }
    uikit::Button* deleteButton() const { return deleteButton_; }
    const coredata::ObjectList& deleteArray() const { return core_->marked(); }
    const ChatSignals& chatSignals() const { return *signals_; }
    VoiceClipPlayer& voicePlayer() { return core_->player(); }
    ChatLayoutMover& layoutMover() { return *mover_; }
    bool isLeaveChatView() const { return isLeaveChatView_; }
    // The table row (top row 0) of a stored message; -1 when it is not shown.
    int tableRowOf(const coredata::ManagedObjectPtr& message) const;

    // The user's actions, as the buttons call them.
    void checkMoreHistory();
    void editMessageRecord();
    void deleteMessage();
    void deleteCancel();
    void clearAllMessage();
    void checkFriendInfo();
    void createMirCall();
    void inputImageOrVoice();
    // A tap on a message's bubble: plays a clip, opens a picture.
    void playVoice(const coredata::ManagedObjectPtr& message);
    void showImageDetail(const coredata::ManagedObjectPtr& message);
    // A room invitation: "MemberTotal", "RoomJid", "RoomName".
    void goToChatRoom(const QVariantMap& room);
    // A picture cell's accessory button, by its tag, and a clip's resend button.
    void handleImageMessage(const coredata::ManagedObjectPtr& message, int tag);
    void resendMessage(const coredata::ManagedObjectPtr& message);
    // The one-second typing tick.
    void userStopInput();
    // Sends the text of the input field (the send key).
    bool sendText(const QString& text);

    // The notices the screen follows.
    void recvMessage(const foundation::Notification& notice);
    void MessageStatusListener(const foundation::Notification& notice);
    void fileSendProgress(const foundation::Notification& notice);

    // Table.
    int numberOfRowsInSection(uikit::TableView& tableView, int section) override;
    uikit::TableViewCell* cellForRow(uikit::TableView& tableView,
                                     const uikit::IndexPath& indexPath) override;
    double heightForRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    uikit::CellEditingStyle editingStyleForRow(uikit::TableView& tableView,
                                               const uikit::IndexPath& indexPath) override;
    void didSelectRow(uikit::TableView& tableView, const uikit::IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(uikit::ActionSheet* sheet, int index) override;

    // Input bar and more panel.
    void growingTextViewDidChange(HPGrowingTextView& view) override;
    void growingTextViewWillChangeHeight(HPGrowingTextView& view, double height) override;
    bool growingTextViewShouldReturn(HPGrowingTextView& view) override;
    void growingTextViewSendCopyFile(HPGrowingTextView& view, const QString& path,
                                     int fileType) override;
    void sendVibrate() override;
    void showCamera() override;
    void showPhotoLibrary() override;
    void backToMainButton() override;
    void recordVioceComplete(const QString& fileName) override;
    void sendRecordStatus(int status) override;
    void sendImageFile(const QString& imagePath, const QString& preViewPath) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void observeNotifications();
    void loadPeerState();
    void buildTopRowButtons();
    uikit::TableViewCell* topRowCell(uikit::TableView& tableView);
    uikit::Image avatarOf(bool own);
    void reloadAndScroll();
    void reloadMessage(const coredata::ManagedObjectPtr& message);
    void appendOwn(const coredata::ManagedObjectPtr& message);
    void presentPicker(int sourceType);
    void hiddenDelToolbar();
    void handOverToConversationList();
    QByteArray jidBytes() const { return dialogueJid_.toUtf8(); }

    QString dialogueJid_;
    QString dialogueName_;
    std::unique_ptr<ChatScreenCore> core_;
    std::unique_ptr<ChatSignals> signals_;
    std::unique_ptr<ChatLayoutMover> mover_;
    std::unique_ptr<ChatMessageCells> cells_;
    std::unique_ptr<foundation::Timer> typingTimer_;
    uikit::TableView* tableView_ = nullptr;
    TextInputView* inputBar_ = nullptr;
    InputMoreView* inputMoreView_ = nullptr;
    uikit::Button* editButton_ = nullptr;
    uikit::Button* moreHistoryButton_ = nullptr;
    uikit::Button* friendInfoButton_ = nullptr;
    uikit::Button* deleteButton_ = nullptr;
    QPointer<uikit::ImagePickerController> imagePicker_;
    QImage userIcon_;
    QImage friendIcon_;
    bool isLeaveChatView_ = true;
    bool loaded_ = false;
};
