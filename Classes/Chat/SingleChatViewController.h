#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "Classes/Chat/ChatMessageCells.h"
#include "Classes/Chat/ChatScreenCore.h"
#include "Classes/Chat/ChatViewController.h"
#include "platform/coredata/ManagedObject.h"

class ChatSignals;
class VoiceClipPlayer;
namespace foundation {
class NotificationCenter;
struct Notification;
class Timer;
}  // namespace foundation
namespace uikit {
class Button;
class NavigationController;
}  // namespace uikit

// The conversation with one other user: the stored history a page of 15 at a time with date
// rows, each message in a cell of its kind with its delivery status, voice clips played on a
// tap, deletion in an editing mode; below it the input bar and the more panel, from which it
// sends texts, pictures, voice clips and nudges; it forwards pasted pictures and clips, resends
// failed messages, cancels uploads and fetches failed pictures again; it tells the peer that
// the user types, talks, looks at the chat or left it, and shows what the peer does. While it
// is up, the conversation on screen names its peer, so the writers post its new messages and
// statuses.
class SingleChatViewController : public ChatViewController {
    Q_OBJECT

  public:
    // The date rows' height and the tag of the editing mode's toolbar.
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
    uikit::Button* friendInfoButton() const { return friendInfoButton_; }
    const ChatSignals& chatSignals() const { return *signals_; }
    VoiceClipPlayer& voicePlayer() { return core_->player(); }
    bool isLeaveChatView() const { return isLeaveChatView_; }

    // The user's actions, as the buttons call them.
    void checkFriendInfo();
    void createMirCall();
    // A room invitation: "MemberTotal", "RoomJid", "RoomName".
    void goToChatRoom(const QVariantMap& room);
    // The one-second typing tick.
    void userStopInput();
    // Sends the text of the input field (the send key).
    bool sendText(const QString& text) override;

    // The notices the screen follows.
    void recvMessage(const foundation::Notification& notice);
    void MessageStatusListener(const foundation::Notification& notice);

    // Input bar and more panel.
    void growingTextViewDidChange(HPGrowingTextView& view) override;
    void sendVibrate() override;
    void sendRecordStatus(int status) override;

  protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void observeConversation(foundation::NotificationCenter& center) override;
    void otherScreenCovers(bool covered) override;
    uikit::TableViewCell* topRowCell(uikit::TableView& tableView, int row) override;
    uikit::Button* topRowOwnButton() const override { return friendInfoButton_; }
    // A page that brought nothing new while more is stored changes nothing on screen.
    bool keepsTableWhenNothingLoaded() const override { return true; }
    void editingBarHidden() override;
    uikit::Image avatarOf(const coredata::ConstObjectPtr& message, bool own) override;
    bool avatarTappable(const coredata::ConstObjectPtr& message, bool own) override;
    void checkSender(const coredata::ConstObjectPtr& message) override;

  private:
    // The call button on the bar's right (not for the news account).
    void showCallButton();
    void loadPeerState();
    void buildTopRowButtons();
    void handOverToConversationList();
    // What the chat shows was seen: its incoming messages read, the conversation without
    // unread ones. Whichever way the chat is left (covered, taken away, the window left), this
    // records it.
    void recordShownAsRead();
    QByteArray jidBytes() const { return dialogueJid_.toUtf8(); }

    QString dialogueJid_;
    QString dialogueName_;
    std::unique_ptr<ChatSignals> signals_;
    std::unique_ptr<foundation::Timer> typingTimer_;
    uikit::Button* friendInfoButton_ = nullptr;
    QImage userIcon_;
    QImage friendIcon_;
    bool isLeaveChatView_ = true;
    // Between appearing and disappearing: the user sees the chat.
    bool seen_ = false;
};
