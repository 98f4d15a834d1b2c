#include "Classes/Store/MessageSender.h"

#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Support/VoiceEncodeWorker.h"
#include "core/ClientResult.h"
#include "core/IXmppClient.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

using coredata::ManagedObjectPtr;
using coredata::Predicate;

namespace {

DBManager& db() {
    return DBManager::sharedDBManager();
}

QString bare(const QString& jid) {
    return jid.section(QLatin1Char('/'), 0, 0);
}

QString textOf(const ManagedObjectPtr& row, const char* key) {
    return row->value(key).toString();
}

int statusOf(const ManagedObjectPtr& row) {
    return row->value("MessageStatus").toInt();
}

// Moves the row's status on (never back); false when it stays.
bool moveStatus(const ManagedObjectPtr& row, int status) {
    return std::static_pointer_cast<MessageTabel>(row)->setMessageStatus(status);
}

bool isRoom(const MessageSender::Conversation& to) {
    return to.kind == MessageSender::Kind::Room;
}

// The full picture of a pasted preview: previews are named after their picture with "P".
QString fullPictureOf(const QString& previewPath) {
    static const QString suffix = QStringLiteral("P.jpg");
    if (!previewPath.endsWith(suffix))
        return previewPath;
    return previewPath.left(previewPath.size() - suffix.size()) + QStringLiteral(".jpg");
}

// The status of an own message the client took: the system account reads nothing, so what is
// kept for it is as good as delivered.
int waitingStatus(const MessageSender::Conversation& to) {
    return to.kind == MessageSender::Kind::System ? ChatMessageStatusPeerOnline
                                                  : ChatMessageStatusWaiting;
}

}  // namespace

MessageSender::MessageSender(IXmppClient& client, const AccountFolders& folders)
    : client_(client), folders_(folders), self_(std::make_shared<MessageSender*>(this)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        HanldeFileProgressNotification, nullptr,
        [this](const foundation::Notification& note) { recordProgress(note.userInfo); }, this);
    center.addObserver(
        HandleMessageStatusNotification, nullptr,
        [this](const foundation::Notification& note) { uploadDropped(note.userInfo); }, this);
    center.addObserver(
        StoreDidOpenNotification, nullptr,
        [this](const foundation::Notification&) {
            // Each store once: a store opened again in this run (a logout, another account)
            // holds no row of an earlier run.
            if (!storesOpened_.contains(db().storeFolder())) {
                storesOpened_.insert(db().storeFolder());
                failRowsLeftSending();
            }
        },
        this);
    // The rows in flight belong to the store that closes (a logout, another account).
    center.addObserver(
        StoreWillCloseNotification, nullptr,
        [this](const foundation::Notification&) {
            uploads_.clear();
            unsentTexts_.clear();
        },
        this);
}

MessageSender::~MessageSender() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
}

// Sending.

MessageSender::Sent MessageSender::sendText(const Conversation& to, const QString& body,
                                            bool offline) {
    if (body.isEmpty())
        return {};
    const int stored = offline ? ChatMessageStatusFailed : waitingStatus(to);
    const auto row = store(
        to,
        {{"MessageType", ChatMessageTypeText}, {"MessageText", body}, {"MessageStatus", stored}});
    if (!row || to.kind == Kind::System)
        return {row, ResultOk};
    const int result = sendTextTo(to.jid, isRoom(to), body);
    if (isRoom(to)) {
        // A room gives no receipt: a text it took is sent; one it did not take failed.
        setStatus(row, result == ResultOk ? ChatMessageStatusPeerOffline : ChatMessageStatusFailed);
    } else if (result == ResultNotConnected && stored == ChatMessageStatusWaiting) {
        // Written while the connection is down and being made again: it goes out after the
        // login.
        unsentTexts_.push_back(row);
    }
    return {row, result};
}

MessageSender::Sent MessageSender::sendNudge(const Conversation& to, const QString& shownText) {
    const auto row =
        store(to, {{"MessageType", ChatMessageTypeVibration}, {"MessageText", shownText}});
    if (!row)
        return {};
    return {row, client_.SendVibrate(to.jid.toUtf8().constData())};
}

MessageSender::Sent MessageSender::sendPicture(const Conversation& to, const QString& imagePath,
                                               const QString& previewPath) {
    const auto row = store(to, {{"MessageType", ChatMessageTypeImage},
                                {"MessageText", previewPath},
                                {"SendFilePath", imagePath},
                                {"MessageStatus", waitingStatus(to)}});
    if (!row)
        return {};
    const int result = upload(row, to.jid, isRoom(to), imagePath, ChatMessageTypeImage);
    // The system account's picture fails only for want of a connection.
    const bool failed = to.kind == Kind::System ? result == ResultNotConnected : result != ResultOk;
    if (failed)
        setStatus(row, ChatMessageStatusFailed);
    return {row, result};
}

MessageSender::Sent MessageSender::sendPastedFile(const Conversation& to, const QString& shownPath,
                                                  int fileType) {
    if (shownPath.isEmpty() ||
        (fileType != ChatMessageTypeImage && fileType != ChatMessageTypeVoice))
        return {};
    // Only a message of the pasted kind can be the source: a text that reads like the path is
    // not a file.
    std::optional<coredata::ObjectList> sources;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(
        MessageTabel::EntityName,
        Predicate::format("MessageText == %@ AND MessageType == %@", {shownPath, fileType}),
        sources, error);
    if (!sources || sources->empty())
        return {};
    const auto source = sources->back();
    const QString filePath = textOf(source, "SendFilePath");
    const QString hash = textOf(source, "FileHashValue");
    QVariantMap values{{"MessageType", fileType},
                       {"SendFilePath", filePath},
                       {"FileHashValue", hash.isEmpty() ? QVariant() : QVariant(hash)},
                       {"MessageStatus", ChatMessageStatusWaiting}};
    QString sentPath;
    if (fileType == ChatMessageTypeVoice) {
        if (filePath.isEmpty() && hash.isEmpty())
            return {};
        sentPath = filePath;
        values.insert("MessageText", shownPath);
    } else {
        const QString name = textOf(source, "FileName");
        const qint64 size = source->value("FileSize").toLongLong();
        if (hash.isEmpty() && filePath.isEmpty() && (size <= 0 || name.isEmpty()))
            return {};
        // The source's own file when its row names it (a picture of any kind), else the full
        // picture beside the preview.
        sentPath = filePath.isEmpty() ? fullPictureOf(shownPath) : filePath;
        values.insert("MessageText", sentPath);
        values.insert("FileName", name.isEmpty() ? QVariant() : QVariant(name));
        values.insert("FileSize", size);
    }
    const auto row = store(to, values);
    if (!row)
        return {};
    const int result = upload(row, to.jid, isRoom(to), sentPath, fileType, hash);
    if (result != ResultOk)
        setStatus(row, ChatMessageStatusFailed);
    return {row, result};
}

coredata::ConstObjectPtr MessageSender::sendRecordedClip(
    const Conversation& to, const QString& wavPath, bool offline,
    std::function<void()> notConnected,
    std::function<void(const coredata::ConstObjectPtr&)> handedOver) {
    const auto row =
        store(to, {{"MessageType", ChatMessageTypeVoice},
                   {"MessageText", wavPath},
                   {"MessageStatus", offline ? int(ChatMessageStatusFailed) : waitingStatus(to)}});
    // The system account's clip is kept as recorded: nothing is encoded or sent.
    if (!row || to.kind == Kind::System)
        return row;
    // The clip row is handed to the encoding's completion itself: looking it up again by its
    // text could find a text message that reads like the path.
    if (!voiceEncoder_)
        voiceEncoder_ = std::make_unique<VoiceEncodeWorker>();
    const std::weak_ptr<MessageSender*> sender = self_;
    voiceEncoder_->encode(
        folders_.mediaFolder().toStdString(), wavPath.toStdString(),
        [sender, to, row, notConnected = std::move(notConnected),
         handedOver = std::move(handedOver)](const VoiceEncodeWorker::Clip& clip) {
            const auto self = sender.lock();
            if (!self || row->isDeleted())
                return;
            const QString clipPath = QString::fromStdString(clip.path);
            row->setValue("SendFilePath", clipPath);
            const int result = clipPath.isEmpty() ? -1
                                                  : (*self)->upload(row, to.jid, isRoom(to),
                                                                    clipPath, ChatMessageTypeVoice);
            if (result == ResultNotConnected && notConnected)
                notConnected();
            // A clip that could not be made or handed over shows its resend button.
            if (result != ResultOk && result != ResultNotConnected)
                moveStatus(row, ChatMessageStatusFailed);
            (*self)->commit();
            if (handedOver)
                handedOver(row);
        });
    return row;
}

std::optional<int> MessageSender::resend(const coredata::ConstObjectPtr& shown) {
    const ManagedObjectPtr message = db().rowForWriting(shown);
    if (!message || message->isDeleted())
        return std::nullopt;
    const int type = message->value("MessageType").toInt();
    const bool room = message->value("FromChatRoom").toBool();
    const QString to = textOf(message, room ? "RoomJid" : "UserJid");
    int result = ResultOk;
    if (type == ChatMessageTypeImage || type == ChatMessageTypeVoice)
        result = upload(message, to, room, textOf(message, "SendFilePath"), type);
    else if (type == ChatMessageTypeText)
        result = sendTextTo(to, room, textOf(message, "MessageText"));
    else
        return std::nullopt;
    // A resent message waits for its receipt like a new one, and a room's text is sent once
    // the room took it.
    const int waiting = room && type == ChatMessageTypeText ? ChatMessageStatusPeerOffline
                                                            : ChatMessageStatusWaiting;
    setStatus(message, result == ResultOk ? waiting : ChatMessageStatusFailed);
    return result;
}

bool MessageSender::cancelUpload(const coredata::ConstObjectPtr& shown) {
    const ManagedObjectPtr message = db().rowForWriting(shown);
    if (!message || message->isDeleted())
        return false;
    QString path = textOf(message, "SendFilePath");
    if (path.isEmpty())
        path = textOf(message, "MessageText");
    if (path.isEmpty())
        return false;
    const bool room = message->value("FromChatRoom").toBool();
    const QString to = textOf(message, room ? "RoomJid" : "UserJid");
    forget(message);
    setStatus(message, ChatMessageStatusFailed);
    client_.CancelFileSend(to.toUtf8().constData(), path.toUtf8().constData());
    return true;
}

void MessageSender::sendWaitingTexts() {
    std::vector<ManagedObjectPtr> texts;
    texts.swap(unsentTexts_);
    for (const ManagedObjectPtr& text : texts) {
        if (text->isDeleted() || statusOf(text) != ChatMessageStatusWaiting)
            continue;
        const int result = sendTextTo(textOf(text, "UserJid"), false, textOf(text, "MessageText"));
        if (result == ResultNotConnected)
            unsentTexts_.push_back(text);  // the connection went again: the next login sends it
        else if (result != ResultOk)
            setStatus(text, ChatMessageStatusFailed);
    }
}

// Storing.

ManagedObjectPtr MessageSender::store(const Conversation& to, QVariantMap values) {
    const bool room = isRoom(to);
    values.insert(room ? "RoomJid" : "UserJid", to.jid);
    values.insert("MessageFrom", true);
    values.insert("FromChatRoom", room);
    values.insert("SendTime", foundation::Clock::now());
    return db().insertNewRecodeToTable(MessageTabel::EntityName, values);
}

void MessageSender::setStatus(const ManagedObjectPtr& row, int status) {
    if (!row || row->isDeleted() || statusOf(row) == status)
        return;
    if (moveStatus(row, status))
        commit();
}

bool MessageSender::commit() {
    coredata::ManagedObjectContext* context = db().objectContext();
    if (context == nullptr)
        return false;
    coredata::Error error;
    if (context->save(&error))
        return true;
    qWarning("own message not saved: %s", qUtf8Printable(error.message));
    return false;
}

int MessageSender::sendTextTo(const QString& to, bool room, const QString& body) {
    const QByteArray target = to.toUtf8();
    const QByteArray bytes = body.toUtf8();
    return room ? client_.SendRoomText(target.constData(), bytes.constData())
                : client_.SendChatText(target.constData(), bytes.constData());
}

// A run killed before it could mark what it was still sending failed (as leaving the window
// does) leaves rows waiting that nothing will send: they show failed, with the resend button.
// No row of a store that opens for the first time in this run is in the table.
void MessageSender::failRowsLeftSending() {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(
        MessageTabel::EntityName,
        Predicate::format("MessageFrom == YES AND MessageStatus == %@",
                          {int(ChatMessageStatusWaiting)}),
        rows, error);
    if (!rows || rows->empty())
        return;
    for (const auto& row : *rows)
        moveStatus(row, ChatMessageStatusFailed);
    commit();
}

// Uploads and their reports.

int MessageSender::upload(const ManagedObjectPtr& row, const QString& to, bool room,
                          const QString& path, int kind, const QString& hash) {
    forget(row);
    uploads_.push_back({bare(to), room, path, row});
    const QByteArray target = to.toUtf8();
    const QByteArray file = path.toUtf8();
    const QByteArray known = hash.toUtf8();
    const char* name = hash.isEmpty() ? nullptr : known.constData();
    const int result = room ? client_.SendRoomFile(target.constData(), file.constData(), kind, name)
                            : client_.SendFile(target.constData(), file.constData(), kind, name);
    if (result != ResultOk)
        forget(row);
    return result;
}

void MessageSender::forget(const ManagedObjectPtr& row) {
    std::erase_if(uploads_, [&row](const Upload& upload) { return upload.row == row; });
}

coredata::ConstObjectPtr MessageSender::uploadOf(const QVariantMap& report) const {
    return uploadRowOf(report);
}

ManagedObjectPtr MessageSender::uploadRowOf(const QVariantMap& report) const {
    if (report.value(NoteKey::ProgressType).toBool())
        return nullptr;  // a download
    const bool room = report.contains(NoteKey::RoomJid);
    const QString to = bare(report.value(room ? NoteKey::RoomJid : NoteKey::JID).toString());
    const QString path = report.value(NoteKey::FilePath).toString();
    if (to.isEmpty())
        return nullptr;
    for (const Upload& upload : uploads_) {
        if (upload.room == room && upload.to == to && upload.path == path &&
            !upload.row->isDeleted())
            return upload.row;
    }
    return storedUploadOf(to, room, report.value(NoteKey::FileHash).toString(), path);
}

// An upload the table does not hold (its row was stored before it): the own row of the
// conversation with the report's hash, else the newest one of its path that has no hash yet.
// Only own files are uploaded: a received copy of the same file has the same hash.
ManagedObjectPtr MessageSender::storedUploadOf(const QString& to, bool room, const QString& hash,
                                               const QString& path) const {
    const auto own = [&](const QString& condition, const QVariantList& arguments) {
        return ownFileRows(to, room, condition, arguments);
    };
    if (!hash.isEmpty()) {
        if (const auto byHash = own("FileHashValue == %@", {hash}); !byHash.empty())
            return byHash.back();
    }
    if (path.isEmpty())
        return nullptr;
    ManagedObjectPtr found;
    for (const auto& candidate : own("SendFilePath == %@", {path}))
        if (textOf(candidate, "FileHashValue").isEmpty())
            found = candidate;
    return found;
}

// The own file rows of the conversation with `to` that also meet `condition`.
coredata::ObjectList MessageSender::ownFileRows(const QString& to, bool room,
                                                const QString& condition,
                                                const QVariantList& arguments) const {
    std::optional<coredata::ObjectList> rows;
    std::optional<DBManager::Error> error;
    db().findObjectsInEntityWithPredicate(
        MessageTabel::EntityName,
        Predicate::format(QString(room ? "RoomJid == %@ AND FromChatRoom == YES"
                                       : "UserJid == %@ AND FromChatRoom != YES") +
                              " AND MessageFrom == YES AND MessageType > %@ AND " + condition,
                          QVariantList{to, ChatMessageTypeText} + arguments),
        rows, error);
    return rows.value_or(coredata::ObjectList{});
}

// The core dropped an upload: its rows still waiting (the table's; else, stored before it, the
// conversation's own files of that path) show failed, and its reports end here, so that a new
// upload of the same file to the same conversation gets its own. The window is told once the
// marks are saved.
void MessageSender::uploadDropped(const QVariantMap& report) {
    const bool room = report.value(NoteKey::StatusFrom).toBool();
    if (!room && report.value(NoteKey::Status).toInt() != ChatStatusEventUploadDropped)
        return;
    const QString jid = report.value(room ? NoteKey::RoomJid : NoteKey::Jid).toString();
    const QString to = bare(jid);
    const QString path = report.value(NoteKey::FilePath).toString();
    coredata::ObjectList rows;
    std::erase_if(uploads_, [&](const Upload& upload) {
        if (upload.room != room || upload.to != to || upload.path != path)
            return false;
        rows.push_back(upload.row);
        return true;
    });
    if (rows.empty() && !to.isEmpty() && db().objectContext() != nullptr)
        rows = ownFileRows(to, room, "SendFilePath == %@", {path});
    bool failed = false;
    for (const ManagedObjectPtr& row : rows) {
        if (!row->isDeleted() && statusOf(row) == ChatMessageStatusWaiting) {
            moveStatus(row, ChatMessageStatusFailed);
            failed = true;
        }
    }
    if (failed)
        commit();
    auto& center = foundation::NotificationCenter::defaultCenter();
    if (room && failed) {
        center.post(RoomMessageStoredNotification, nullptr,
                    {{NoteKey::RoomJid, jid}, {NoteKey::Arrival, int(MessageArrival::Changed)}});
    } else if (!room && !jid.isEmpty() && db().objectContext() != nullptr) {
        center.post(ChatStatusStoredNotification, nullptr,
                    {{NoteKey::Jid, jid}, {NoteKey::Status, int(ChatStatusEventUploadDropped)}});
    }
}

void MessageSender::recordProgress(const QVariantMap& report) {
    if (db().objectContext() == nullptr)
        return;
    const auto row = uploadRowOf(report);
    if (!row)
        return;
    const bool room = row->value("FromChatRoom").toBool();
    const QString hash = report.value(NoteKey::FileHash).toString();
    const qint64 sent = report.value(NoteKey::SendSize).toLongLong();
    const qint64 size = report.value(NoteKey::FileSize).toLongLong();
    bool changed = false;
    if (!hash.isEmpty() && textOf(row, "FileHashValue") != hash) {
        row->setValue("FileHashValue", hash);
        changed = true;
    }
    if (sent >= size) {
        forget(row);
        // A whole upload is sent: a room has it (there is no receipt to wait for), a user's
        // receipt follows. Leaving the window marks uploads still going failed; a room's one
        // that ends all the same is sent.
        const int status = statusOf(row);
        if (status == ChatMessageStatusWaiting || (room && status == ChatMessageStatusFailed))
            changed = moveStatus(row, ChatMessageStatusPeerOffline) || changed;
    }
    if (changed)
        commit();
    foundation::NotificationCenter::defaultCenter().post(
        UploadProgressNotification, nullptr,
        {{NoteKey::MessageBody, QVariant::fromValue(coredata::ConstObjectPtr(row))},
         {NoteKey::SendSize, sent},
         {NoteKey::FileSize, size}});
}
