#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "Classes/Store/StoreQueries.h"
#include "platform/coredata/ManagedObject.h"
#include "platform/uikit/Image.h"
#include "Classes/Store/MessageSender.h"

class AccountFolders;
class ChatHistoryRows;
class ConversationListLink;
class ConversationOnScreen;
class IXmppClient;
class MessageSender;
class MessageWriter;
class Navigator;
class SessionLink;
class VoiceClipPlayer;
namespace uikit {
class TableView;
class TableViewCell;
class ViewController;
}  // namespace uikit

// What the program hands a chat screen when it makes it: the client, the writer of its
// conversation's rows, the sender of its own messages, the store it reads, the account's folders
// and the conversation on screen, the session (its network state and reconnect), the way to the
// other screens and the conversation list. All of them outlive the screen.
struct ChatServices {
    IXmppClient& client;
    MessageWriter& messages;
    MessageSender& sender;
    StoreQueries store;
    // Where the account keeps voice clips and pictures.
    const AccountFolders& folders;
    // The screen names its conversation here while it is up, so that the writers tell it.
    ConversationOnScreen& onScreen;
    SessionLink& session;
    Navigator& navigator;
    ConversationListLink& conversationList;
};

// What every chat screen does with its conversation, whichever screen shows it: the history
// rows with their date rows, the own messages handed to the sender and shown, resends and
// cancelled uploads,
// the rows marked and deleted while editing, pasted files forwarded, clips played, and the
// editing bar, date rows and avatars the screens draw alike. The screen keeps its layout and
// what only it shows. Main thread only.
class ChatScreenCore {
  public:
    static constexpr double kDateRowHeight = 25;
    static constexpr int kDeleteToolbarTag = 201;

    // Whom the screen talks to: one user, the members of a room, or the system account.
    using Kind = MessageSender::Kind;

    // The conversation with `jid` (a user's address, or a room's name for Kind::Room);
    // `changed` follows the clip player (the screen redraws).
    ChatScreenCore(ChatServices services, QString jid, std::function<void()> changed,
                   Kind kind = Kind::OneToOne);
    ~ChatScreenCore();
    ChatScreenCore(const ChatScreenCore&) = delete;
    ChatScreenCore& operator=(const ChatScreenCore&) = delete;

    const QString& jid() const { return jid_; }
    bool isRoom() const { return kind_ == Kind::Room; }
    // Another conversation: empty history rows for `jid`, nothing marked.
    void setJid(const QString& jid);
    IXmppClient& client() const { return services_.client; }
    MessageWriter& messages() const { return services_.messages; }
    MessageSender& sender() const { return services_.sender; }
    const StoreQueries& queries() const { return services_.store; }
    const AccountFolders& folders() const { return services_.folders; }
    ConversationOnScreen& onScreen() const { return services_.onScreen; }
    ChatHistoryRows& history() const { return *history_; }
    VoiceClipPlayer& player() const { return *player_; }

    SessionLink& session() const { return services_.session; }
    Navigator& navigator() const { return services_.navigator; }
    ConversationListLink& conversationList() const { return services_.conversationList; }

    // Whether the session reports no connection.
    bool offline() const;
    // The session's reconnect, kept by work that may end after the screen.
    std::function<void()> loginAgain() const;
    // The client's `result`; "not connected" starts a new login.
    int checked(int result);

    // Sending. Each has the sender store the own message and send it, and appends the row to
    // the history, after a date row; the stored row, null when the store refused it.
    // A text: waiting (failed while offline).
    coredata::ConstObjectPtr sendText(const QString& body);
    // A nudge, shown with `shownText`.
    coredata::ConstObjectPtr sendNudge(const QString& shownText);
    // A picture confirmed on the preview screen: uploaded, waiting or failed.
    coredata::ConstObjectPtr sendImage(const QString& imagePath, const QString& previewPath);
    // A picture or clip copied from another message (`path` its shown text, `fileType` 1 or 2)
    // and pasted: the source message's file sent again; null when no message is its source.
    coredata::ConstObjectPtr sendPastedFile(const QString& path, int fileType);
    // A recorded clip (`fileName` in the user's VoiceFolder): stored at once, then encoded off
    // the main thread and uploaded; `handedOver` runs on the main thread with the row once the
    // clip went to the client, even after the screen closed (it must check that itself).
    coredata::ConstObjectPtr sendRecordedClip(
        const QString& fileName, std::function<void(const coredata::ConstObjectPtr&)> handedOver);
    // A failed text, picture or clip of this conversation sent again; it waits again (or fails
    // again). False when the message is not one that can be resent.
    bool resendMessage(const coredata::ConstObjectPtr& message);
    // Stops an own upload and marks it failed. False when it names no file.
    bool cancelUpload(const coredata::ConstObjectPtr& message);
    // Asks for a received picture whose download failed once more.
    void downloadAgain(const coredata::ConstObjectPtr& message);
    // The shown own file an upload progress notice (UploadProgressNotification's userInfo) is
    // about; null when none. The sender recorded the progress on the row already.
    coredata::ConstObjectPtr uploadOf(const QVariantMap& progress) const;

    // Editing.
    const coredata::ConstObjectList& marked() const { return marked_; }
    bool isMarked(const coredata::ConstObjectPtr& object) const;
    // Marks `object` for deletion, or unmarks it; whether it is marked now.
    bool toggleMark(const coredata::ConstObjectPtr& object);
    void clearMarks() { marked_.clear(); }
    // Shows the clear-all and cancel buttons and the delete toolbar (tag kDeleteToolbarTag) at
    // the foot of `screen`'s view; the delete button is named `deleteButtonName`.
    void showEditingBar(uikit::ViewController& screen, const QString& deleteButtonName,
                        std::function<void()> clearAll, std::function<void()> cancel,
                        std::function<void()> remove);
    // Takes them away again.
    void hideEditingBar(uikit::ViewController& screen);

    // What the screens draw alike.
    // A date row's cell, reused from `tableView`.
    static uikit::TableViewCell* dateCell(uikit::TableView& tableView, const QDateTime& date);
    // The user's own picture ("IconPath" of UserInfo.plist), or the default one.
    static uikit::Image ownAvatar();
    // A picture file, or the default avatar when there is none.
    static uikit::Image avatarFromFile(const QString& path);
    // What the conversation list shows for `message`: its text, or the kind of file;
    // nothing for a kind it does not show.
    static std::optional<QVariant> lastMessageText(const coredata::ConstObjectPtr& message);

  private:
    MessageSender::Conversation conversation() const { return {jid_, kind_}; }
    // Appends what the sender stored and starts a login when the client had no connection.
    coredata::ConstObjectPtr shown(const MessageSender::Sent& sent);
    // A date row for a message sent now, when one is due.
    void dateRowForSending();

    ChatServices services_;
    Kind kind_;
    QString jid_;
    std::unique_ptr<ChatHistoryRows> history_;
    std::unique_ptr<VoiceClipPlayer> player_;
    coredata::ConstObjectList marked_;
};
