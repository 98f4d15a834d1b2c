#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/coredata/ManagedObject.h"

class AccountFolders;
class IXmppClient;
class VoiceEncodeWorker;

// Sends the user's own messages, whichever screen asked: texts, nudges, pictures, pasted files,
// recorded clips and resends. Each message is stored first and then handed to the client, and
// what the client reports about an upload comes back to its row through one table kept here
// (the uploads in flight by conversation and path; rows stored before that table, by hash or
// path): its hash, its end, its cancel, its drop (the row shows failed). So a screen closed during
// an upload changes nothing of what is recorded. Screens are told through
// UploadProgressNotification, carrying the row. Texts the client could not take while its
// connection was down wait here until the next login. Own rows an earlier run left waiting show
// failed as their store first opens in this run. Writes nothing while no store is open. Main thread
// only.
class MessageSender {
  public:
    // Whom a conversation is with: a user, a room, or the system account (which reads nothing:
    // texts and clips are kept on the device, pictures uploaded and kept).
    enum class Kind { OneToOne, Room, System };
    struct Conversation {
        QString jid;  // a user's address, or a room's name
        Kind kind = Kind::OneToOne;
    };
    // What a send stored and what the client answered (a ClientResult code).
    struct Sent {
        coredata::ConstObjectPtr row;  // null when the store refused it, or nothing was sent
        int result = 0;
    };

    // Observes the client's upload reports on the default notification centre.
    // `folders` holds the account's media folder, where recorded clips are encoded.
    MessageSender(IXmppClient& client, const AccountFolders& folders);
    ~MessageSender();
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    // A text: stored waiting (failed while `offline`), then sent. A room takes it or not (sent
    // or failed); a one-to-one text the client could not take while the connection was being
    // made again goes out after the next login.
    Sent sendText(const Conversation& to, const QString& body, bool offline);
    // A nudge with the text shown for it.
    Sent sendNudge(const Conversation& to, const QString& shownText);
    // A picture confirmed on the preview screen (`previewPath` is what the row shows): stored
    // waiting, then uploaded; failed when the client refuses it.
    Sent sendPicture(const Conversation& to, const QString& imagePath, const QString& previewPath);
    // A picture or clip copied from another message (`shownPath` the copied message's text,
    // `fileType` an image or a voice clip) and pasted: the source message's file sent again;
    // no row when no message is its source.
    Sent sendPastedFile(const Conversation& to, const QString& shownPath, int fileType);
    // A recorded clip (`wavPath`): stored at once, waiting (failed while `offline`), then
    // encoded off the main thread and uploaded. `notConnected` runs when the client answers
    // that it has no connection; `handedOver` on the main thread with the row once the clip
    // went to the client. Both may run after the screen that asked closed.
    coredata::ConstObjectPtr sendRecordedClip(
        const Conversation& to, const QString& wavPath, bool offline,
        std::function<void()> notConnected,
        std::function<void(const coredata::ConstObjectPtr&)> handedOver);
    // A failed text, picture or clip sent again to its conversation; it waits again (or fails
    // again). The client's answer; none when the message is not one that can be resent.
    std::optional<int> resend(const coredata::ConstObjectPtr& message);
    // Stops an own upload and marks it failed. False when it names no file.
    bool cancelUpload(const coredata::ConstObjectPtr& message);
    // Hands the texts kept while the connection was down to the client (after a login); one it
    // refuses again shows failed.
    void sendWaitingTexts();

    // The own row an upload report (HanldeFileProgressNotification's userInfo) is about; null
    // when none.
    coredata::ConstObjectPtr uploadOf(const QVariantMap& report) const;

  private:
    struct Upload {
        QString to;  // bare address or room name
        bool room = false;
        QString path;
        coredata::ManagedObjectPtr row;
    };

    coredata::ManagedObjectPtr store(const Conversation& to, QVariantMap values);
    void setStatus(const coredata::ManagedObjectPtr& row, int status);
    bool commit();
    int sendTextTo(const QString& to, bool room, const QString& body);
    // Uploads `path` for `row`, entered in the table first.
    int upload(const coredata::ManagedObjectPtr& row, const QString& to, bool room,
               const QString& path, int kind, const QString& hash = {});
    void forget(const coredata::ManagedObjectPtr& row);
    coredata::ObjectList ownFileRows(const QString& to, bool room, const QString& condition,
                                     const QVariantList& arguments) const;
    coredata::ManagedObjectPtr uploadRowOf(const QVariantMap& report) const;
    coredata::ManagedObjectPtr storedUploadOf(const QString& to, bool room, const QString& hash,
                                              const QString& path) const;
    void failRowsLeftSending();
    void recordProgress(const QVariantMap& report);
    void uploadDropped(const QVariantMap& report);

    IXmppClient& client_;
    const AccountFolders& folders_;
    std::vector<Upload> uploads_;
    std::vector<coredata::ManagedObjectPtr> unsentTexts_;  // see sendText
    QSet<QString> storesOpened_;                           // the store folders seen opening
    // Encodes recorded clips off the main thread; made with the first one.
    std::unique_ptr<VoiceEncodeWorker> voiceEncoder_;
    // Dropped with the sender: a clip's completion that comes later records nothing.
    std::shared_ptr<MessageSender*> self_;
};
