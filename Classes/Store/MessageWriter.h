#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/Predicate.h"

class AccountFolders;
class ContactsTable;
class IXmppClient;
class MessageTabel;
class StoreSession;

// Writes the one-to-one chat events into the user's database: incoming messages and files
// (HandleMessageNotification), delivery and peer events (HandleMessageStatusNotification) and
// file notices and offers (HaveNewFileNotification without "FileFrom" YES). Each event is
// saved in one transaction; what was stored is posted (ChatMessageStoredNotification,
// ChatStatusStoredNotification) only after the commit, for the window to show. Room events are left
// to their own writer. Incoming texts that arrive while a batch is open (the hub opens one around
// each tick of the client) are saved together instead: at the end of the batch, every `kBatchLimit`
// texts, before any other event is written and before the store closes; each text's notices follow
// the commit that saved it, and each contact's row is handed to the conversation list once per
// commit. What was received is saved durably (on disk once the save returns), as the answers that
// let the sender or the service forget it follow the save. A text that came stamped and under an id
// is not stored again when a row already holds it: with its stamp, or with its id within ten
// minutes of the stamp (a copy the service hands out again after the first one was stored but
// never acknowledged). Writes nothing while no account is logged in. Main thread only.
class MessageWriter {
  public:
    // Registers the observers on the default notification centre; `client` is asked for
    // profiles and downloads; `folders` tells whether an account is logged in; `session` names
    // the service and says what its texts are to be stored as. What it stored goes out as
    // notices: MessagesArrivedNotification, ConversationStoredNotification for a contact's row,
    // MessagesNotSavedNotification when a save failed.
    MessageWriter(IXmppClient& client, const AccountFolders& folders, StoreSession& session);
    ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // The most texts one commit of a batch saves.
    static constexpr int kBatchLimit = 100;

    // Keeps a batch open for its lifetime; batches nest, the outermost one saves.
    class Batch {
      public:
        explicit Batch(MessageWriter& writer);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        MessageWriter& writer_;
    };

    // Saves the texts kept for the open batch now and sends their notices.
    void flush();
    // How many saves failed since the writer was made: what a receive step brought is stored
    // when the count did not change during it.
    quint64 failedSaves() const { return failedSaves_; }

    // An incoming text, vibration or downloaded file ("UserJid", "MessageText", "MessageType",
    // ["MessageTime"], ["OrgiImgFile", "FileHash", "VoiceEncodeFilePath"]).
    void handlerMessage(const QVariantMap& info);
    // A peer or delivery event ("Status", "Jid", ["Message"], ["FileHash"], ["FilePath"]).
    void handleMessageStatus(const QVariantMap& info);
    // A file notice ("FileFrom" NO, "JID", "FileHash", "Type") or an offer ("OfflineFile").
    void handlerHaveNewFile(const QVariantMap& info);

    // What a chat screen asks for its conversation; each is saved at once.
    // Marks `messages` read, saved together; rows already deleted are left alone.
    void markRead(const coredata::ConstObjectList& messages);
    // Marks `shown` read and the conversation's `contact` row without unread messages, saved
    // together; true when the contact's unread count changed.
    bool markConversationRead(const coredata::ConstObjectList& shown,
                              const coredata::ConstObjectPtr& contact);
    // Deletes `messages`, saved together; false when the save failed.
    bool deleteMessages(const coredata::ConstObjectList& messages);
    // Deletes every stored message that matches `conversation`; false when that failed.
    bool deleteConversation(const coredata::Predicate& conversation);

    // What the conversation list keeps of a conversation as its chat screen closes.
    struct ChatSummary {
        QVariant lastTime;                 // the last shown message's SendTime; null: none
        std::optional<QVariant> lastText;  // the row's LastMessage; unset: left as it is
        std::optional<int> unread;         // the row's NewMessageCount; unset: left as it is
        std::optional<int> onlineStatus;   // the row's OnlineStatus; unset: left as it is
        bool listWithoutMessage = false;   // listed as a conversation even with no message shown
        bool newRowDatedNow = true;        // a newly listed row is dated now, not lastTime
    };
    // Records `summary` on the contact row of a chat that closes, listing a row not yet listed
    // as a recent conversation; true when it was newly listed.
    bool recordChatClosed(const coredata::ConstObjectPtr& contact, const ChatSummary& summary);

    // Unpacks a received zipped page into the folder named like it without ".zip" and returns
    // the path of its last top-level ".html" page; empty when the archive is refused (a name
    // outside the folder, or over the size limits) or holds no page.
    static QString zipFileHandler(const QString& path);

  private:
    struct ReceivedFile;
    struct Offer;
    // A text saved by the next commit: its row is made for that commit, so that no other save
    // of the context writes it before (undurably, uncounted and untold).
    struct PendingText {
        QString jid;
        QString text;
        QString id;
        QDateTime time;
        std::shared_ptr<MessageTabel> row;
    };
    // A contact row that a commit saves, once however many of its texts it counts.
    struct PendingContact {
        size_t kept;  // the sender's place in keptContacts_
        std::shared_ptr<ContactsTable> row;
        bool isNew = false;
    };
    // A sender's contact row kept from the last batches, and where the batch being counted
    // put the sender (`pass` is that count's number).
    struct KeptContact {
        std::shared_ptr<ContactsTable> row;
        quint64 pass = 0;
        size_t sender = 0;
    };

    void storeText(const QString& jid, const QString& text, const QVariantMap& info);
    void storeVibration(const QString& jid, const QVariantMap& info);
    void applyReceivedFile(const ReceivedFile& file);
    void storeNotice(const QVariantMap& info);
    void storeOffer(const Offer& offer);
    std::shared_ptr<MessageTabel> insertIncoming(const QString& jid, int type, int status,
                                                 const QDateTime& time);
    std::shared_ptr<ContactsTable> updateContactsLastMessage(
        const std::shared_ptr<MessageTabel>& row, bool* isNew);
    bool storedAlready(const QString& jid, const QString& text, const QDateTime& time,
                       const QString& id);
    // The rows of `texts`; those that got none (no store) are left out.
    std::vector<PendingText> insertPending(std::vector<PendingText> texts);
    std::vector<PendingContact> countOnContacts(const std::vector<PendingText>& texts);
    // Keeps the rows a batch counted on for the next batches once its commit `saved` them,
    // unless the kept rows were forgotten since the batch counted (`generation`).
    void keepContacts(const std::vector<PendingContact>& contacts, quint64 generation, bool saved);
    void forgetKeptContacts();
    void sendNotices(const std::vector<PendingText>& texts,
                     const std::vector<PendingContact>& contacts);
    void storeClosing();
    void afterContactUpdate(const std::shared_ptr<ContactsTable>& contact, bool isNew);
    // The arrival signal for `count` messages saved together, the last from `jid`.
    static void postArrival(const QString& jid, int count);
    void download(const Offer& offer);
    // Saves the context's changes; a received event's save is durable.
    enum class Durability { Plain, Durable };
    bool commit(Durability durability = Durability::Plain);

    IXmppClient& client_;
    const AccountFolders& folders_;
    StoreSession& session_;
    int batchDepth_ = 0;
    std::vector<PendingText> pendingTexts_;
    QSet<QString> pendingStamps_;           // sender, delivery time and text of the stamped ones
    QHash<QString, QDateTime> pendingIds_;  // sender, id and text: when it was sent
    quint64 failedSaves_ = 0;
    quint64 storeClosings_ = 0;
    // The senders' contact rows of the last batches, kept while the store's version (no other
    // connection committed since) and the context they belong to stay the same.
    // Each sender's place in keptContacts_, found by one look-up a text.
    QHash<QString, size_t> keptAt_;
    std::vector<KeptContact> keptContacts_;
    quint64 countPasses_ = 0;
    quint64 keptGeneration_ = 0;  // counts the times the kept rows were forgotten
    const coredata::ManagedObjectContext* keptContext_ = nullptr;
    qint64 keptVersion_ = 0;
};
