#include "Classes/Store/MessageWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/ContactOnlineStatus.h"
#include "Classes/Store/ContactsTable.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Support/HandPhoneNumber.h"
#include "Classes/Store/MessageTabel.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Store/StoreSession.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Support/SystemAccount.h"
#include "Classes/Support/AccountFolders.h"
#include "Classes/Support/ZipArchive.h"
#include "core/IXmppClient.h"
#include "core/OfflineFileInfo.h"
#include "platform/audio/SystemSound.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

using coredata::Predicate;

namespace {

using Rows = std::vector<std::shared_ptr<MessageTabel>>;

// How far from a copy's stamp the row of its first handing out may lie.
constexpr qint64 kCopyWindowSeconds = 600;

QString idKeyOf(const QString& jid, const QString& id, const QString& text) {
    return jid + QChar(0) + id + QChar(0) + text;
}

DBManager& db() {
    return DBManager::sharedDBManager();
}

template <class Entity>
std::optional<std::vector<std::shared_ptr<Entity>>> fetch(const Predicate& predicate) {
    std::optional<coredata::ObjectList> rows;
    std::optional<coredata::Error> error;
    if (!db().findObjectsInEntityWithPredicate(Entity::EntityName, predicate, rows, error))
        return std::nullopt;
    std::vector<std::shared_ptr<Entity>> typed;
    for (const auto& row : *rows)
        typed.push_back(std::static_pointer_cast<Entity>(row));
    return typed;
}

// The file that came for a picture's preview when it is the whole picture of `offeredSize`
// bytes; empty when it is not, or no size was offered.
QString wholePictureOf(const QString& downloaded, qint64 offeredSize) {
    return offeredSize > 0 && !downloaded.isEmpty() && QFileInfo(downloaded).size() == offeredSize
               ? downloaded
               : QString();
}

std::shared_ptr<ContactsTable> lastContact(const QString& jid) {
    const auto contacts = fetch<ContactsTable>(Predicate::format("UserJid== %@", {jid}));
    return contacts && !contacts->empty() ? contacts->back() : nullptr;
}

using foundation::localized;

// Tells the window that `row` (null: several rows) of the conversation with `jid` was saved.
void postStored(const QString& jid, const std::shared_ptr<MessageTabel>& row,
                MessageArrival arrival) {
    QVariantMap info{{NoteKey::Jid, jid}, {NoteKey::Arrival, int(arrival)}};
    if (row != nullptr)
        info.insert(NoteKey::MessageBody, QVariant::fromValue(coredata::ConstObjectPtr(row)));
    foundation::NotificationCenter::defaultCenter().post(ChatMessageStoredNotification, nullptr,
                                                         info);
}

// The newest of this user's own rows to `jid` with that text and status; null when none.
std::shared_ptr<MessageTabel> newestOwnRow(const QString& jid, const QString& text, int status) {
    const auto rows =
        fetch<MessageTabel>(Predicate::format("UserJid == %@ AND MessageText == %@ AND "
                                              "MessageFrom == YES AND MessageStatus == %@",
                                              {jid, text, status}));
    return rows && !rows->empty() ? rows->back() : nullptr;
}

// Marks the rows of `messages` still stored read, unsaved; true when one changed.
bool markRowsRead(const coredata::ConstObjectList& messages) {
    bool changed = false;
    for (const auto& message : db().rowsForWriting(messages)) {
        if (message && !message->isDeleted())
            changed = std::static_pointer_cast<MessageTabel>(message)->setMessageStatus(
                          ChatMessageStatusRead) ||
                      changed;
    }
    return changed;
}

void setStatus(const std::optional<Rows>& rows, int status) {
    for (const auto& row : rows.value_or(Rows{}))
        row->setMessageStatus(status);
}

}  // namespace

// A downloaded file as HandleMessageNotification carries it.
struct MessageWriter::ReceivedFile {
    QString jid;
    int type = 0;
    QString text;
    bool original = false;
    QString hash;
    QString voicePath;
    QDateTime time;
    QString downloaded;              // a picture's preview: the file that came for it
    bool confirmWhenStored = false;  // its receipt waits for its row (ConfirmFileWhenStored)
};

// One offered file (the fields of the core's OfflineFileInfo).
struct MessageWriter::Offer {
    QString from;
    QString hash;
    QString name;
    QString time;
    int kind = 0;
    int size = 0;
    int groupId = 0;
    int groupCount = 0;
    int groupIndex = 0;

    static Offer fromFields(const QVariantMap& fields) {
        return {
            fields.value(NoteKey::From).toString(),     fields.value(NoteKey::FileHash).toString(),
            fields.value(NoteKey::FileName).toString(), fields.value(NoteKey::Time).toString(),
            fields.value(NoteKey::Type).toInt(),        fields.value(NoteKey::FileSize).toInt(),
            fields.value(NoteKey::GroupId).toInt(),     fields.value(NoteKey::GroupCount).toInt(),
            fields.value(NoteKey::GroupIndex).toInt()};
    }

    QDateTime sendTime() const {
        QDateTime parsed = QDateTime::fromString(time, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
        parsed.setTimeZone(QTimeZone::utc());
        return parsed.isValid() ? parsed : foundation::Clock::now();
    }
};

MessageWriter::MessageWriter(IXmppClient& client, const AccountFolders& folders,
                             StoreSession& session)
    : client_(client), folders_(folders), session_(session) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        HandleMessageNotification, nullptr,
        [this](const foundation::Notification& note) { handlerMessage(note.userInfo); }, this);
    center.addObserver(
        HandleMessageStatusNotification, nullptr,
        [this](const foundation::Notification& note) { handleMessageStatus(note.userInfo); }, this);
    center.addObserver(
        HaveNewFileNotification, nullptr,
        [this](const foundation::Notification& note) { handlerHaveNewFile(note.userInfo); }, this);
    center.addObserver(
        StoreWillCloseNotification, nullptr,
        [this](const foundation::Notification&) { storeClosing(); }, this);
}

MessageWriter::~MessageWriter() {
    foundation::NotificationCenter::defaultCenter().removeObserversOf(this);
    // Whoever listened to the notices may be gone already: the texts are only saved.
    if (!pendingTexts_.empty()) {
        countOnContacts(insertPending(std::move(pendingTexts_)));
        commit(Durability::Durable);
    }
}

MessageWriter::Batch::Batch(MessageWriter& writer) : writer_(writer) {
    ++writer_.batchDepth_;
}

MessageWriter::Batch::~Batch() {
    if (--writer_.batchDepth_ == 0)
        writer_.flush();
}

void MessageWriter::flush() {
    if (pendingTexts_.empty())
        return;
    const std::vector<PendingText> texts = insertPending(std::move(pendingTexts_));
    pendingTexts_.clear();
    pendingStamps_.clear();
    pendingIds_.clear();
    const std::vector<PendingContact> contacts = countOnContacts(texts);
    // The save's notice may reach code that writes texts itself, or closes the store.
    const quint64 generation = keptGeneration_;
    keepContacts(contacts, generation, commit(Durability::Durable));
    sendNotices(texts, contacts);
}

void MessageWriter::sendNotices(const std::vector<PendingText>& texts,
                                const std::vector<PendingContact>& contacts) {
    // A notice whose observer closes the store (a logout, another account) ends them: the rest
    // are of the account that was left, and its store has them.
    const quint64 closings = storeClosings_;
    // One sound and one badge change for the batch: a sound restarted for each text of the
    // same turn is heard once anyway.
    if (!texts.empty())
        postArrival(texts.back().jid, int(texts.size()));
    if (storeClosings_ != closings)
        return;
    for (const PendingText& text : texts) {
        postStored(text.jid, text.row, MessageArrival::Arrived);
        if (storeClosings_ != closings)
            return;
    }
    for (const PendingContact& contact : contacts) {
        afterContactUpdate(contact.row, contact.isNew);
        if (storeClosings_ != closings)
            return;
    }
}

void MessageWriter::storeClosing() {
    // The kept texts go into the store they arrived for, with their notices.
    flush();
    ++storeClosings_;
    forgetKeptContacts();
    keptContext_ = nullptr;
}

bool MessageWriter::commit(Durability durability) {
    coredata::ManagedObjectContext* context = db().objectContext();
    if (context == nullptr)
        return false;
    coredata::Error error;
    const bool saved =
        durability == Durability::Durable ? context->saveDurably(&error) : context->save(&error);
    if (!saved) {
        ++failedSaves_;
        qWarning("messages not saved: %s", qUtf8Printable(error.message));
        foundation::NotificationCenter::defaultCenter().post(MessagesNotSavedNotification, nullptr);
    }
    return saved;
}

// Incoming messages.

void MessageWriter::handlerMessage(const QVariantMap& info) {
    if (!folders_.hasAccount())
        return;
    QString jid = info.value(NoteKey::UserJid).toString();
    QString text = info.value(NoteKey::MessageText).toString();
    const QString server = session_.serverName();
    if (!jid.isEmpty() && jid == server) {
        text = session_.systemText(text);
        if (text.isEmpty())
            return;
        jid = QString::fromUtf8(SystemAccountNumber);
    }
    const int type = info.value(NoteKey::MessageType).toInt();
    // Other events are written and told in the order they came: after the texts before them.
    if (type != ChatMessageTypeText)
        flush();
    if (type == ChatMessageTypeText) {
        if (!jid.isEmpty())
            storeText(jid, text, info);
    } else if (type == ChatMessageTypeVibration) {
        if (!jid.isEmpty())
            storeVibration(jid, info);
    } else {
        applyReceivedFile({jid, type, text, info.value(NoteKey::OrgiImgFile).toBool(),
                           info.value(NoteKey::FileHash).toString(),
                           info.value(NoteKey::VoiceEncodeFilePath).toString(),
                           info.value(NoteKey::MessageTime).toDateTime(),
                           info.value(NoteKey::OrgiImgPath).toString(),
                           info.value(NoteKey::ConfirmFileWhenStored).toBool()});
    }
}

std::shared_ptr<MessageTabel> MessageWriter::insertIncoming(const QString& jid, int type,
                                                            int status, const QDateTime& time) {
    coredata::ManagedObjectContext* context = db().objectContext();
    if (context == nullptr)
        return nullptr;
    auto row =
        std::static_pointer_cast<MessageTabel>(context->insertNewObject(MessageTabel::EntityName));
    row->setUserJid(jid);
    row->setMessageType(type);
    row->setMessageStatus(status);
    row->setMessageFrom(false);
    row->setFromChatRoom(false);
    row->setSendTime(time.isValid() ? time : foundation::Clock::now());
    return row;
}

void MessageWriter::storeText(const QString& jid, const QString& text, const QVariantMap& info) {
    // The service hands a kept text out again when the connection dropped before it knew the
    // client had it: a text from the same sender with the same delivery time is stored already.
    const QDateTime time = info.value(NoteKey::MessageTime).toDateTime();
    const QString id = info.value(NoteKey::MessageId).toString();
    if (time.isValid() && storedAlready(jid, text, time, id))
        return;
    // A copy of a live text may follow in the same batch.
    if (!time.isValid() && !id.isEmpty() && batchDepth_ > 0)
        pendingIds_.insert(idKeyOf(jid, id, text), foundation::Clock::now());
    // The store it arrived for is open: it is saved there, also when that store closes first.
    if (db().objectContext() == nullptr)
        return;
    pendingTexts_.push_back(
        {jid, text, id, time.isValid() ? time : foundation::Clock::now(), nullptr});
    if (batchDepth_ == 0 || pendingTexts_.size() >= size_t(kBatchLimit))
        flush();
}

std::vector<MessageWriter::PendingText> MessageWriter::insertPending(
    std::vector<PendingText> texts) {
    size_t kept = 0;
    for (PendingText& text : texts) {
        text.row =
            insertIncoming(text.jid, ChatMessageTypeText, ChatMessageStatusReceived, text.time);
        if (text.row == nullptr)
            continue;
        text.row->setMessageText(text.text);
        if (!text.id.isEmpty())
            text.row->setMessageId(text.id);
        if (&texts[kept] != &text)
            texts[kept] = std::move(text);
        ++kept;
    }
    texts.resize(kept);
    return texts;
}

bool MessageWriter::storedAlready(const QString& jid, const QString& text, const QDateTime& time,
                                  const QString& id) {
    QString key = jid;
    key += QChar(0);
    key += QString::number(time.toMSecsSinceEpoch());
    key += QChar(0);
    key += text;
    const QString idKey = id.isEmpty() ? QString() : idKeyOf(jid, id, text);
    if (pendingStamps_.contains(key))
        return true;
    if (!idKey.isEmpty()) {
        const auto pending = pendingIds_.constFind(idKey);
        if (pending != pendingIds_.constEnd() &&
            std::abs(pending.value().secsTo(time)) <= kCopyWindowSeconds)
            return true;
    }
    coredata::ManagedObjectContext* context = db().objectContext();
    if (context == nullptr)
        return false;
    // The batch's own unsaved texts are known by their keys: only the stored rows are looked
    // at, without a copy of the unsaved ones for the query.
    coredata::FetchRequest request;
    request.entityName = MessageTabel::EntityName;
    request.predicate = Predicate::format(
        "UserJid == %@ AND MessageFrom == NO AND "
        "FromChatRoom == NO AND MessageType == %@ AND "
        "SendTime == %@ AND MessageText == %@",
        {jid, ChatMessageTypeText, time, text});
    request.fetchLimit = 1;
    request.includesPendingChanges = false;
    coredata::Error error;
    const auto found = context->executeFetchRequest(request, &error);
    if (found && !found->empty())
        return true;
    if (!idKey.isEmpty()) {
        // A copy handed out again carries the stamp of its first handing out, which the row
        // stored then does not: the id, near that time, tells it.
        request.predicate = Predicate::format(
            "UserJid == %@ AND FromChatRoom == NO AND SendTime >= %@ AND SendTime <= %@ AND "
            "MessageFrom == NO AND MessageType == %@ AND MessageId == %@ AND MessageText == %@",
            {jid, time.addSecs(-kCopyWindowSeconds), time.addSecs(kCopyWindowSeconds),
             ChatMessageTypeText, id, text});
        const auto copies = context->executeFetchRequest(request, &error);
        if (copies && !copies->empty())
            return true;
        pendingIds_.insert(idKey, time);
    }
    pendingStamps_.insert(key);
    return false;
}

std::vector<MessageWriter::PendingContact> MessageWriter::countOnContacts(
    const std::vector<PendingText>& texts) {
    coredata::ManagedObjectContext* context = db().objectContext();
    // The rows kept from the last batches are this context's objects as its own saves left
    // them, unless another connection committed since (it may have changed or deleted them) or
    // the context forgot or deleted them.
    const std::optional<qint64> version = context ? context->storeVersion() : std::nullopt;
    if (context != keptContext_ || !version || *version != keptVersion_)
        forgetKeptContacts();
    keptContext_ = context;
    keptVersion_ = version.value_or(0);
    // Each sender once: its row, and where it stands in the list handed back; each text knows
    // its sender's place, so the senders are looked up by name once, in one table that also
    // holds the rows kept from the last batches.
    const quint64 pass = ++countPasses_;
    struct Sender {
        std::shared_ptr<ContactsTable> row;
        size_t kept = 0;
        qsizetype counted = -1;
    };
    std::vector<Sender> stored;
    std::vector<size_t> senderOf;
    senderOf.reserve(texts.size());
    // The other senders' stored rows in one query, without a copy of the unsaved rows for it.
    // Lists of a few lengths only, so that the query's few forms stay prepared: the last sender
    // fills a list up to its length.
    QVariantList senders;
    for (const PendingText& text : texts) {
        auto at = keptAt_.constFind(text.jid);
        if (at == keptAt_.constEnd()) {
            at = keptAt_.insert(text.jid, keptContacts_.size());
            keptContacts_.emplace_back();
        }
        const size_t keptIndex = *at;
        KeptContact& kept = keptContacts_[keptIndex];
        if (kept.pass == pass) {
            senderOf.push_back(kept.sender);
            continue;
        }
        const bool valid = kept.row != nullptr && kept.row->managedObjectContext() == context &&
                           !kept.row->isDeleted();
        kept.pass = pass;
        kept.sender = stored.size();
        senderOf.push_back(stored.size());
        stored.push_back({valid ? kept.row : nullptr, keptIndex});
        if (!valid)
            senders.append(text.jid);
    }
    if (context != nullptr && !senders.isEmpty()) {
        qsizetype length = 1;
        while (length < senders.size())
            length *= 4;
        while (senders.size() < length)
            senders.append(senders.back());
        coredata::FetchRequest request;
        request.entityName = ContactsTable::EntityName;
        request.predicate = Predicate::format("UserJid IN %@", {QVariant(senders)});
        request.includesPendingChanges = false;
        coredata::Error error;
        for (const auto& row :
             context->executeFetchRequest(request, &error).value_or(coredata::ObjectList{})) {
            const auto contact = std::static_pointer_cast<ContactsTable>(row);
            const auto at = keptAt_.constFind(contact->UserJid());
            if (contact->isDeleted() || at == keptAt_.constEnd() || keptContacts_[*at].pass != pass)
                continue;
            Sender& sender = stored[keptContacts_[*at].sender];
            if (sender.row == nullptr)
                sender.row = contact;
        }
    }
    std::vector<PendingContact> contacts;
    contacts.reserve(stored.size());
    // The texts are counted in one go: the clock is read once for them all.
    const QDateTime now = foundation::Clock::now();
    for (size_t t = 0; t < texts.size(); ++t) {
        const PendingText& text = texts[t];
        Sender& sender = stored[senderOf[t]];
        if (sender.counted >= 0) {
            db().countMessageOnContact(*text.row, *contacts[size_t(sender.counted)].row, now);
            continue;
        }
        bool isNew = false;
        std::shared_ptr<ContactsTable> contact = sender.row;
        // A contact not stored yet is looked for among the unsaved rows too, and added when
        // there is none.
        if (contact != nullptr)
            db().countMessageOnContact(*text.row, *contact, now);
        else
            contact = updateContactsLastMessage(text.row, &isNew);
        if (contact == nullptr)
            continue;
        sender.counted = qsizetype(contacts.size());
        contacts.push_back({sender.kept, contact, isNew});
    }
    return contacts;
}

void MessageWriter::keepContacts(const std::vector<PendingContact>& contacts, quint64 generation,
                                 bool saved) {
    if (!saved) {
        forgetKeptContacts();
        return;
    }
    // Forgotten meanwhile: the places the batch counted with may be other senders' now.
    if (generation != keptGeneration_)
        return;
    for (const PendingContact& contact : contacts)
        keptContacts_[contact.kept].row = contact.row;
}

void MessageWriter::forgetKeptContacts() {
    keptAt_.clear();
    keptContacts_.clear();
    ++keptGeneration_;
}

void MessageWriter::storeVibration(const QString& jid, const QVariantMap& info) {
    QString name = HandPhoneNumber::setNumberDisplay(jid.section('@', 0, 0));
    if (const auto contact = lastContact(jid); contact && !contact->NickName().isEmpty())
        name = contact->NickName();
    auto row = insertIncoming(jid, ChatMessageTypeVibration, ChatMessageStatusReceived,
                              info.value(NoteKey::MessageTime).toDateTime());
    if (row == nullptr)
        return;
    row->setMessageText(localized("RecvVibrating").replace(QLatin1String("%@"), name));
    bool isNew = false;
    const auto contact = updateContactsLastMessage(row, &isNew);
    commit(Durability::Durable);
    postStored(jid, row, MessageArrival::Nudged);
    afterContactUpdate(contact, isNew);
    // A nudge is felt whatever the sound settings say.
    audio::SystemSound::playSystemSound(audio::SystemSound::kVibrate);
}

void MessageWriter::applyReceivedFile(const ReceivedFile& file) {
    if (file.hash.isEmpty() && file.jid.isEmpty())
        return;
    const int status = file.type == ChatMessageTypeImage ? ChatMessageStatusPreviewOnly
                                                         : ChatMessageStatusReceived;
    // A page arrives as its archive; a known file handed on from an offer is already unpacked.
    const QString text =
        file.type == ChatMessageTypeWebPage && file.text.endsWith(QLatin1String(".zip"))
            ? zipFileHandler(file.text)
            : file.text;
    // Only the sender's rows: another conversation holding the same file is not this message.
    Rows rows;
    if (!file.hash.isEmpty()) {
        rows = fetch<MessageTabel>(file.jid.isEmpty()
                                       ? Predicate::format("FileHashValue== %@", {file.hash})
                                       : Predicate::format("FileHashValue== %@ AND UserJid == %@",
                                                           {file.hash, file.jid}))
                   .value_or(Rows{});
    }
    std::shared_ptr<ContactsTable> contact;
    bool isNew = false;
    std::shared_ptr<MessageTabel> inserted;
    if (!rows.empty() && file.original) {
        for (const auto& row : rows) {
            row->setSendFilePath(text);
            if (row->MessageStatus() == ChatMessageStatusPreviewOnly)
                row->setMessageStatus(ChatMessageStatusReceived);
        }
    } else if (!rows.empty()) {
        // What came for the preview is the picture itself when it holds every byte offered:
        // the row has its original then, and nothing is fetched again.
        const QString whole = file.type == ChatMessageTypeImage
                                  ? wholePictureOf(file.downloaded, rows.front()->FileSize())
                                  : QString();
        // A file offered again once its rows hold it (a login's list naming what was never
        // confirmed) arrives for no row: the conversation neither counts it nor shows it last.
        const bool arrivesForARow = std::any_of(
            rows.begin(), rows.end(), [](const auto& row) { return row->MessageText().isEmpty(); });
        for (const auto& row : rows) {
            row->setMessageText(text);
            if (row->MessageStatus() > ChatMessageStatusReceived)
                row->setMessageStatus(whole.isEmpty() ? status : ChatMessageStatusReceived);
            row->setSendFilePath(whole.isEmpty() ? file.voicePath : whole);
        }
        if (arrivesForARow)
            contact = updateContactsLastMessage(rows.front(), &isNew);
    } else {
        inserted = insertIncoming(file.jid, file.type, status, file.time);
        if (inserted == nullptr)
            return;
        inserted->setMessageText(text);
        inserted->setFileHashValue(file.hash);
        contact = updateContactsLastMessage(inserted, &isNew);
    }
    // The sender and the service hear that the file arrived once its row holds it: until then
    // the service offers it again at the next login.
    if (commit(Durability::Durable) && file.confirmWhenStored && !file.jid.isEmpty() &&
        !file.hash.isEmpty())
        client_.ConfirmOfflineFile(file.jid.toUtf8().constData(), file.hash.toUtf8().constData());
    if (contact != nullptr)
        postArrival(file.jid, 1);
    if (inserted != nullptr)
        postStored(file.jid, inserted, MessageArrival::Arrived);
    else if (!file.jid.isEmpty())
        postStored(file.jid, nullptr, MessageArrival::Changed);
    afterContactUpdate(contact, isNew);
}

std::shared_ptr<ContactsTable> MessageWriter::updateContactsLastMessage(
    const std::shared_ptr<MessageTabel>& row, bool* isNew) {
    if (row == nullptr || row->UserJid().isEmpty())
        return nullptr;
    std::shared_ptr<ContactsTable> contact;
    std::optional<coredata::Error> error;
    const bool existed = db().updateContactsWithMessage(row, contact, error);
    *isNew = !existed && !error.has_value();
    return contact;
}

void MessageWriter::afterContactUpdate(const std::shared_ptr<ContactsTable>& contact, bool isNew) {
    if (contact == nullptr)
        return;
    if (isNew)
        client_.QueryUserInfo(contact->UserJid().toUtf8().constData());
    foundation::NotificationCenter::defaultCenter().post(
        ConversationStoredNotification, nullptr,
        {{NoteKey::MessageBody, QVariant::fromValue(coredata::ConstObjectPtr(contact))}});
}

void MessageWriter::postArrival(const QString& jid, int count) {
    foundation::NotificationCenter::defaultCenter().post(
        MessagesArrivedNotification, nullptr, {{NoteKey::Jid, jid}, {NoteKey::Count, count}});
}

QString MessageWriter::zipFileHandler(const QString& path) {
    // The folder is the archive's name without ".zip", never a parent of it.
    if (!path.endsWith(QLatin1String(".zip")) || QFileInfo(path).fileName().size() <= 4)
        return {};
    const QString folder = path.chopped(4);
    ZipArchive archive;
    if (!archive.UnzipOpenFile(path) || !archive.UnzipFileTo(folder, true))
        return {};
    const QStringList pages =
        QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (auto page = pages.crbegin(); page != pages.crend(); ++page) {
        if (page->endsWith(QLatin1String("html")))
            return folder + "/" + *page;
    }
    return {};
}

// Delivery and peer events.

void MessageWriter::handleMessageStatus(const QVariantMap& info) {
    // Room uploads ("StatusFrom" YES) are the sender's.
    if (!folders_.hasAccount() || info.value(NoteKey::StatusFrom).toBool())
        return;
    flush();
    const QString jid = info.value(NoteKey::Jid).toString();
    if (jid.isEmpty())
        return;
    const int event = info.value(NoteKey::Status).toInt();
    // A dropped upload's row is the sender's, which marks it and tells the window.
    if (event == ChatStatusEventUploadDropped)
        return;
    const QString hash = info.value(NoteKey::FileHash).toString();
    const QString message = info.value(NoteKey::Message).toString();
    const auto contact = lastContact(jid);
    const int online = contact ? int(contact->OnlineStatus()) : ContactOnlineStatusOffline;
    auto byHash = [&](const char* more) {
        return fetch<MessageTabel>(
            Predicate::format(QString("(FileHashValue==%@)AND(UserJid==%@)") + more, {hash, jid}));
    };
    switch (event) {
        case ChatStatusEventOpenedChat:
            if (contact)
                contact->setOnlineStatus(ContactOnlineStatusInChat);
            for (const auto& row :
                 fetch<MessageTabel>(Predicate::format("UserJid == %@ AND MessageStatus == %@",
                                                       {jid, int(ChatMessageStatusPeerOnline)}))
                     .value_or(Rows{}))
                row->setMessageStatus(ChatMessageStatusRead);
            break;
        case ChatStatusEventLeftChat:
            if (contact)
                contact->setOnlineStatus(ContactOnlineStatusOnline);
            break;
        case ChatStatusEventFileReceived:
            if (!hash.isEmpty())
                setStatus(byHash("AND(MessageFrom==YES)"), online == ContactOnlineStatusInChat
                                                               ? ChatMessageStatusRead
                                                               : ChatMessageStatusPeerOnline);
            break;
        case ChatStatusEventSendFailed:
            // Identical texts are told apart by age: the newest one still waiting is this one.
            if (!message.isEmpty()) {
                if (auto row = newestOwnRow(jid, message, ChatMessageStatusWaiting))
                    row->setMessageStatus(ChatMessageStatusFailed);
            }
            break;
        case ChatStatusEventAcknowledged:
            if (!message.isEmpty()) {
                // Leaving the window marks waiting texts failed while the core still sends
                // them: a receipt then finds the newest of those.
                auto row = newestOwnRow(jid, message, ChatMessageStatusWaiting);
                // A text the server took shows sent until its recipient's receipt.
                if (row == nullptr)
                    row = newestOwnRow(jid, message, ChatMessageStatusPeerOffline);
                if (row == nullptr)
                    row = newestOwnRow(jid, message, ChatMessageStatusFailed);
                if (row != nullptr)
                    row->setMessageStatus(
                        online == ContactOnlineStatusInChat   ? ChatMessageStatusRead
                        : online == ContactOnlineStatusOnline ? ChatMessageStatusPeerOnline
                                                              : ChatMessageStatusPeerOffline);
            }
            break;
        case ChatStatusEventTaken:
            // The server keeps the text for its recipient: sent, not failed, whatever the
            // recipient's receipt will say later.
            if (!message.isEmpty()) {
                auto row = newestOwnRow(jid, message, ChatMessageStatusWaiting);
                if (row == nullptr)
                    row = newestOwnRow(jid, message, ChatMessageStatusFailed);
                if (row != nullptr)
                    row->setMessageStatus(ChatMessageStatusPeerOffline);
            }
            break;
        case ChatStatusEventDownloadFailed:
            if (!hash.isEmpty()) {
                const auto rows = byHash("AND(MessageFrom!=YES)");
                // A failed original keeps the preview that is already shown.
                for (const auto& row : rows.value_or(Rows{}))
                    if (row->MessageStatus() == ChatMessageStatusPreviewOnly)
                        return;
                setStatus(rows, ChatMessageStatusDownloadFailed);
            }
            break;
        case ChatStatusEventSenderCancelled:
            if (!hash.isEmpty())
                setStatus(byHash("AND(MessageFrom!=YES)"), ChatMessageStatusCancelled);
            break;
        default:
            break;
    }
    commit();
    foundation::NotificationCenter::defaultCenter().post(
        ChatStatusStoredNotification, nullptr, {{NoteKey::Jid, jid}, {NoteKey::Status, event}});
}

// What the chat screens ask.

void MessageWriter::markRead(const coredata::ConstObjectList& messages) {
    if (markRowsRead(messages))
        commit();
}

bool MessageWriter::markConversationRead(const coredata::ConstObjectList& shown,
                                         const coredata::ConstObjectPtr& contact) {
    const bool changed = markRowsRead(shown);
    bool counted = false;
    if (const coredata::ManagedObjectPtr row = db().rowForWriting(contact);
        row && !row->isDeleted() && row->value("NewMessageCount").toInt() != 0) {
        row->setValue("NewMessageCount", 0);
        counted = true;
    }
    if (changed || counted)
        commit();
    return counted;
}

bool MessageWriter::deleteMessages(const coredata::ConstObjectList& messages) {
    coredata::ManagedObjectContext* context = db().objectContext();
    if (context == nullptr)
        return false;
    for (const auto& message : db().rowsForWriting(messages)) {
        if (message && !message->isDeleted())
            context->deleteObject(message);
    }
    return commit();
}

bool MessageWriter::deleteConversation(const coredata::Predicate& conversation) {
    std::optional<DBManager::Error> error;
    return db().deleteObjectInEntityWithPredicate(StoreEntity::Messages, conversation, error);
}

bool MessageWriter::recordChatClosed(const coredata::ConstObjectPtr& shown,
                                     const ChatSummary& summary) {
    const coredata::ManagedObjectPtr contact = db().rowForWriting(shown);
    if (!contact || contact->isDeleted())
        return false;
    const bool listed = !contact->value("RecentContacts").toBool() &&
                        (summary.listWithoutMessage || !summary.lastTime.isNull());
    if (listed)
        contact->setValue("RecentContacts", true);
    QVariant time = summary.lastTime;
    if (listed && (time.isNull() || summary.newRowDatedNow))
        time = foundation::Clock::now();
    if (!time.isNull())
        contact->setValue("LastTimeOnline", time);
    if (summary.lastText)
        contact->setValue("LastMessage", DBManager::listPreviewOf(*summary.lastText));
    if (summary.unread)
        contact->setValue("NewMessageCount", *summary.unread);
    if (summary.onlineStatus)
        contact->setValue("OnlineStatus", *summary.onlineStatus);
    commit();
    return listed;
}

// File notices and offers.

void MessageWriter::handlerHaveNewFile(const QVariantMap& info) {
    // Room files ("FileFrom" YES) are the room writer's.
    if (!folders_.hasAccount() || info.value(NoteKey::FileFrom).toBool())
        return;
    flush();
    if (info.contains(NoteKey::OfflineFile))
        storeOffer(Offer::fromFields(info.value(NoteKey::OfflineFile).toMap()));
    else if (info.contains(NoteKey::JID))
        storeNotice(info);
}

void MessageWriter::storeNotice(const QVariantMap& info) {
    const QString jid = info.value(NoteKey::JID).toString();
    const QString hash = info.value(NoteKey::FileHash).toString();
    if (jid.isEmpty() || hash.isEmpty())
        return;
    auto row = insertIncoming(jid, info.value(NoteKey::Type).toInt(),
                              ChatMessageStatusFileAnnounced, QDateTime());
    if (row == nullptr)
        return;
    row->setFileHashValue(hash);
    commit(Durability::Durable);
    postStored(jid, row, MessageArrival::Changed);
}

void MessageWriter::storeOffer(const Offer& offer) {
    if (offer.from.isEmpty() || offer.hash.isEmpty())
        return;
    const auto found = fetch<MessageTabel>(Predicate::format("FileHashValue == %@", {offer.hash}));
    if (!found)
        return;
    const Rows& rows = *found;
    // Decided before the rows take the offer's size: a row announced by a notice (no size, no
    // file yet) is the row of this offer.
    bool senderHasRow = false;
    bool senderAwaitsFile = false;
    bool unsizedRowsHaveFiles = true;
    QString localFile;
    QString voicePath;
    for (const auto& row : rows) {
        senderHasRow = senderHasRow || row->UserJid() == offer.from;
        senderAwaitsFile =
            senderAwaitsFile || (row->UserJid() == offer.from &&
                                 row->MessageStatus() == ChatMessageStatusFileAnnounced &&
                                 row->MessageText().isEmpty());
        if (row->FileSize() < 1 && row->MessageText().isEmpty())
            unsizedRowsHaveFiles = false;
        if (localFile.isEmpty())
            localFile = row->MessageText();
        if (voicePath.isEmpty())
            voicePath = row->SendFilePath();
    }
    // Only the sender's rows take what the offer says of the file: another conversation holding
    // the same file is not this offer's.
    for (const auto& row : rows) {
        if (row->UserJid() != offer.from)
            continue;
        row->setFileName(offer.name);
        row->setFileSize(offer.size);
    }
    std::shared_ptr<MessageTabel> inserted;
    // A file offered while away comes twice, in the stored message and in the offline list:
    // a row of the sender still waiting for this file is that offer's row. The list (its
    // offers carry the time the service took them) names only offers not yet confirmed: each
    // came as a message of its own, which made the sender's row, so a listed offer whose
    // sender has a row of the file is never stored again.
    const bool listed = !offer.time.isEmpty();
    if (!senderHasRow || (!listed && unsizedRowsHaveFiles && !senderAwaitsFile)) {
        inserted = insertIncoming(offer.from, offer.kind, ChatMessageStatusFileAnnounced,
                                  offer.sendTime());
        if (inserted == nullptr)
            return;
        inserted->setFileHashValue(offer.hash);
        inserted->setFileName(offer.name);
        inserted->setFileSize(offer.size);
    }
    if (localFile.isEmpty()) {
        commit(Durability::Durable);
        download(offer);
    } else {
        // The file is here already: the server keeps it no longer, and the rows take it as if
        // it had just been downloaded (which commits the offer's changes too).
        client_.ConfirmOfflineFile(offer.from.toUtf8().constData(),
                                   offer.hash.toUtf8().constData());
        applyReceivedFile({offer.from,
                           offer.kind,
                           localFile,
                           false,
                           offer.hash,
                           voicePath,
                           offer.sendTime(),
                           {},
                           false});
    }
    if (inserted != nullptr)
        postStored(offer.from, inserted, MessageArrival::Changed);
}

void MessageWriter::download(const Offer& offer) {
    const QByteArray from = offer.from.toUtf8();
    const QByteArray hash = offer.hash.toUtf8();
    const QByteArray name = offer.name.toUtf8();
    const QByteArray time = offer.time.toUtf8();
    OfflineFileInfo record;
    record.from = from.constData();
    record.hash = hash.constData();
    record.name = name.constData();
    record.time = time.constData();
    record.kind = offer.kind;
    record.size = offer.size;
    record.groupId = offer.groupId;
    record.groupCount = offer.groupCount;
    record.groupIndex = offer.groupIndex;
    client_.DownloadFile(&record, 1);
}
