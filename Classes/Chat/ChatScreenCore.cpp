#include "Classes/Chat/ChatScreenCore.h"

#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/DBManager.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/StoreEntities.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/PictureDownload.h"
#include "Classes/Support/UserFolderPath.h"
#include "Classes/Support/VoiceEncodeWorker.h"
#include "core/IXmppClient.h"
#include "core/ClientResult.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

#include <QDir>

namespace {

using foundation::localized;

const QString kDateCell = QStringLiteral("DateCell");
constexpr int kDateLabelTag = 300;
constexpr int kOffline = 4;

using chatrow::bareJid;
using chatrow::number;
using chatrow::text;

// The full picture of a pasted preview: previews are named after their picture with "P".
QString fullPictureOf(const QString& previewPath) {
    static const QString suffix = QStringLiteral("P.jpg");
    if (!previewPath.endsWith(suffix))
        return previewPath;
    return previewPath.left(previewPath.size() - suffix.size()) + QStringLiteral(".jpg");
}

}  // namespace

ChatScreenCore::ChatScreenCore(ChatServices services, QString jid, std::function<void()> changed,
                               Kind kind)
    : services_(std::move(services)),
      kind_(kind),
      player_(std::make_unique<VoiceClipPlayer>(services_.messages)) {
    player_->setChangeHandler(std::move(changed));
    setJid(jid);
}

StoreQueries ChatScreenCore::queries() const {
    return StoreQueries(services_.store);
}

ChatScreenCore::~ChatScreenCore() = default;

void ChatScreenCore::setJid(const QString& jid) {
    jid_ = jid;
    history_ = std::make_unique<ChatHistoryRows>(
        queries(), services_.messages,
        isRoom() ? ChatHistoryRows::roomConversation(jid) : ChatHistoryRows::conversationWith(jid));
    marked_.clear();
}

bool ChatScreenCore::offline() const {
    return services_.networkStatus && services_.networkStatus() == kOffline;
}

std::function<void()> ChatScreenCore::loginAgain() const {
    if (services_.loginAgain)
        return services_.loginAgain;
    return [] {};
}

int ChatScreenCore::checked(int result) {
    if (result == ResultNotConnected && services_.loginAgain)
        services_.loginAgain();
    return result;
}

// Sending.

coredata::ManagedObjectPtr ChatScreenCore::appendOwnMessage(const QVariantMap& values, bool dated) {
    if (dated)
        history_->addDateRowForSending(foundation::Clock::now());
    const auto row = isRoom() ? services_.messages.storeOwnRoomMessage(jid_, values)
                              : services_.messages.storeOwnMessage(jid_, values);
    if (row)
        history_->appendMessage(row);
    return row;
}

coredata::ManagedObjectPtr ChatScreenCore::sendText(const QString& body) {
    if (body.isEmpty())
        return nullptr;
    history_->addDateRowForSending(foundation::Clock::now());
    const int result = checked(sendTextTo(jid_, body));
    // A room gives no receipt: a text it took is sent; one it did not take failed.
    const int sent = isRoom()
                         ? (result == 0 ? ChatMessageStatusPeerOffline : ChatMessageStatusFailed)
                         : (offline() ? ChatMessageStatusFailed : ChatMessageStatusWaiting);
    const auto row = appendOwnMessage(
        {{"MessageType", ChatMessageTypeText}, {"MessageText", body}, {"MessageStatus", sent}},
        false);
    // Written while the connection is down and being made again: it goes out after the login.
    if (row && !isRoom() && result == ResultNotConnected && sent == ChatMessageStatusWaiting)
        services_.messages.keepUntilConnected(row);
    return row;
}

coredata::ManagedObjectPtr ChatScreenCore::sendImage(const QString& imagePath,
                                                     const QString& previewPath) {
    const int result = checked(sendFileTo(jid_, imagePath, ChatMessageTypeImage, nullptr));
    return appendOwnMessage(
        {{"MessageType", ChatMessageTypeImage},
         {"MessageText", previewPath},
         {"SendFilePath", imagePath},
         {"MessageStatus", result == 0 ? ChatMessageStatusWaiting : ChatMessageStatusFailed}});
}

coredata::ManagedObjectPtr ChatScreenCore::sendPastedFile(const QString& path, int fileType) {
    if (path.isEmpty() || (fileType != ChatMessageTypeImage && fileType != ChatMessageTypeVoice))
        return nullptr;
    // Only a message of the pasted kind can be the source: a text that reads like the path is
    // not a file.
    const std::optional<MessageRecord> source = queries().messageShowingFile(path, fileType);
    if (!source)
        return nullptr;
    const QString filePath = source->filePath;
    const QString hash = source->fileHash;
    const QByteArray hashBytes = hash.toUtf8();
    QVariantMap values{{"MessageType", fileType},
                       {"SendFilePath", filePath},
                       {"FileHashValue", hash.isEmpty() ? QVariant() : QVariant(hash)}};
    QString sentPath;
    if (fileType == ChatMessageTypeVoice) {
        if (filePath.isEmpty() && hash.isEmpty())
            return nullptr;
        sentPath = filePath;
        values.insert("MessageText", path);
    } else {
        const QString name = source->fileName;
        const qint64 size = source->fileSize;
        if (hash.isEmpty() && filePath.isEmpty() && (size <= 0 || name.isEmpty()))
            return nullptr;
        sentPath = fullPictureOf(path);
        values.insert("MessageText", sentPath);
        values.insert("FileName", name.isEmpty() ? QVariant() : QVariant(name));
        values.insert("FileSize", size);
    }
    const int result = checked(
        sendFileTo(jid_, sentPath, fileType, hash.isEmpty() ? nullptr : hashBytes.constData()));
    values.insert("MessageStatus",
                  result == 0 ? ChatMessageStatusWaiting : ChatMessageStatusFailed);
    return appendOwnMessage(values, false);
}

bool ChatScreenCore::resendMessage(const coredata::ManagedObjectPtr& message) {
    if (!message || message->isDeleted() || history_->indexOf(message) < 0)
        return false;
    const qint64 type = number(message, "MessageType");
    const QString to = text(message, isRoom() ? "RoomJid" : "UserJid");
    int result = 0;
    if (type == ChatMessageTypeImage || type == ChatMessageTypeVoice) {
        result = checked(sendFileTo(to, text(message, "SendFilePath"), int(type), nullptr));
    } else if (type == ChatMessageTypeText) {
        result = checked(sendTextTo(to, text(message, "MessageText")));
    } else {
        return false;
    }
    if (isRoom()) {
        const int waiting =
            type == ChatMessageTypeText ? ChatMessageStatusPeerOffline : ChatMessageStatusWaiting;
        services_.messages.setMessageStatus(message,
                                            result == 0 ? waiting : ChatMessageStatusFailed);
        return true;
    }
    // A resent message waits for its receipt like a new one; the writer then sets what the
    // peer did with it, or marks it failed again.
    services_.messages.setMessageStatus(
        message, result == 0 ? ChatMessageStatusWaiting : ChatMessageStatusFailed);
    return true;
}

bool ChatScreenCore::cancelUpload(const coredata::ManagedObjectPtr& message) {
    if (!message || message->isDeleted())
        return false;
    QString path = text(message, "SendFilePath");
    if (path.isEmpty())
        path = text(message, "MessageText");
    if (path.isEmpty())
        return false;
    services_.messages.setMessageStatus(message, ChatMessageStatusFailed);
    client().CancelFileSend(jid_.toUtf8().constData(), path.toUtf8().constData());
    return true;
}

void ChatScreenCore::downloadAgain(const coredata::ManagedObjectPtr& message) {
    if (!message || message->isDeleted())
        return;
    checked(downloadPictureOf(client(), message, 1));
}

coredata::ManagedObjectPtr ChatScreenCore::uploadOf(const QVariantMap& progress) const {
    // Room uploads report the room, one-to-one uploads the peer; one never matches the other.
    const char* key = isRoom() ? "RoomJid" : "JID";
    if (!progress.contains(key) || bareJid(progress.value(key).toString()) != bareJid(jid_))
        return nullptr;
    const QString hash = progress.value("FileHash").toString();
    const QString path = progress.value("FilePath").toString();
    coredata::ManagedObjectPtr match;
    for (const auto& message : history_->messages()) {
        // Only own files are uploaded: a received copy of the same file has the same hash.
        if (number(message, "MessageType") <= 0 || !message->value("MessageFrom").toBool())
            continue;
        const QString rowHash = text(message, "FileHashValue");
        if (!hash.isEmpty() && rowHash == hash)
            match = message;
        else if (rowHash.isEmpty() && !path.isEmpty() && text(message, "SendFilePath") == path)
            return message;
    }
    return match;
}

int ChatScreenCore::sendTextTo(const QString& to, const QString& body) {
    const QByteArray target = to.toUtf8();
    const QByteArray bytes = body.toUtf8();
    return isRoom() ? client().SendRoomText(target.constData(), bytes.constData())
                    : client().SendChatText(target.constData(), bytes.constData());
}

int ChatScreenCore::sendFileTo(const QString& to, const QString& path, int kind, const char* hash) {
    const QByteArray target = to.toUtf8();
    const QByteArray file = path.toUtf8();
    return isRoom() ? client().SendRoomFile(target.constData(), file.constData(), kind, hash)
                    : client().SendFile(target.constData(), file.constData(), kind, hash);
}

coredata::ManagedObjectPtr ChatScreenCore::sendRecordedClip(
    const QString& fileName, std::function<void(const coredata::ManagedObjectPtr&)> handedOver) {
    const QString wavPath =
        QDir(QDir(userFolderPath).filePath(QStringLiteral("VoiceFolder"))).filePath(fileName);
    const qint64 quality =
        foundation::UserDefaults::standardUserDefaults().integerForKey("VoiceQualityLevel");
    if (quality >= 0 && quality <= 3)
        client().SetVoiceQuality(int(quality));
    const auto row = appendOwnMessage(
        {{"MessageType", ChatMessageTypeVoice},
         {"MessageText", wavPath},
         {"MessageStatus", offline() ? ChatMessageStatusFailed : ChatMessageStatusWaiting}});
    if (!row)
        return nullptr;
    // The clip row is handed to the encoding's completion itself: looking it up again by its
    // text could find a text message that reads like the path. The completion does not need
    // the screen or this core, which may be gone by then.
    IXmppClient* sender = &client();
    MessageWriter* writer = &services_.messages;
    const QString to = jid_;
    const bool room = isRoom();
    const std::function<void()> relogin = loginAgain();
    if (!voiceEncoder_)
        voiceEncoder_ = std::make_unique<VoiceEncodeWorker>();
    voiceEncoder_->encode(
        userMediaFolder().toStdString(), wavPath.toStdString(),
        [sender, writer, to, room, row, relogin,
         handedOver = std::move(handedOver)](const VoiceEncodeWorker::Clip& clip) {
            if (row->isDeleted())
                return;
            const QString clipPath = QString::fromStdString(clip.path);
            const QByteArray target = to.toUtf8();
            const QByteArray file = clipPath.toUtf8();
            const int result =
                clipPath.isEmpty()
                    ? -1
                    : (room ? sender->SendRoomFile(target.constData(), file.constData(),
                                                   ChatMessageTypeVoice, nullptr)
                            : sender->SendFile(target.constData(), file.constData(),
                                               ChatMessageTypeVoice, nullptr));
            if (result == ResultNotConnected)
                relogin();
            // A clip that could not be made or handed over shows its resend button.
            writer->recordClipHandedOver(row, clipPath,
                                         result != 0 && result != ResultNotConnected);
            if (handedOver)
                handedOver(row);
        });
    return row;
}

// Editing.

bool ChatScreenCore::isMarked(const coredata::ManagedObjectPtr& object) const {
    return std::find(marked_.begin(), marked_.end(), object) != marked_.end();
}

bool ChatScreenCore::toggleMark(const coredata::ManagedObjectPtr& object) {
    const auto found = std::find(marked_.begin(), marked_.end(), object);
    if (found != marked_.end()) {
        marked_.erase(found);
        return false;
    }
    marked_.push_back(object);
    return true;
}

void ChatScreenCore::showEditingBar(uikit::ViewController& screen, const QString& deleteButtonName,
                                    std::function<void()> clearAll, std::function<void()> cancel,
                                    std::function<void()> remove) {
    auto* item = screen.navigationItem();
    auto* clearAllButton = new uikit::BarButtonItem(
        localized("CleanAllMessage"), uikit::BarButtonItem::Style::Bordered, std::move(clearAll));
    clearAllButton->setObjectName("chatClearAllButton");
    item->setLeftBarButtonItem(clearAllButton);
    auto* cancelButton = new uikit::BarButtonItem(
        localized("Cancel"), uikit::BarButtonItem::Style::Bordered, std::move(cancel));
    cancelButton->setObjectName("chatCancelButton");
    item->setRightBarButtonItem(cancelButton);
    uikit::View* view = screen.view();
    auto* toolbar = view->viewWithTag(kDeleteToolbarTag);
    if (!toolbar) {
        toolbar = new uikit::View(QRectF(0, 0, 320, 44), view);
        toolbar->setTag(kDeleteToolbarTag);
        toolbar->setAutoresizingMask(uikit::AutoresizingFlexibleWidth |
                                     uikit::AutoresizingFlexibleTopMargin);
        toolbar->setBackgroundColor(Qt::black);
        auto* button = new uikit::Button(QRectF(15, 2, 290, 40), toolbar);
        button->setBackgroundImage(
            uikit::Image::named("chat_delete_btn_normal.png").stretchableImage(12, 12));
        button->setTitle(localized("DeleteBtnTitle"));
        button->setTitleColor(Qt::white);
        button->setObjectName(deleteButtonName);
        button->addAction(uikit::ControlEventTouchUpInside,
                          [remove = std::move(remove)](uikit::Control*) { remove(); });
    }
    toolbar->setFrame(QRectF(0, view->bounds().height() - 44, 320, 44));
    toolbar->setHidden(false);
    toolbar->raise();
}

void ChatScreenCore::hideEditingBar(uikit::ViewController& screen) {
    if (auto* toolbar = screen.view()->viewWithTag(kDeleteToolbarTag)) {
        toolbar->removeFromSuperview();
        toolbar->deleteLater();
    }
    screen.navigationItem()->setLeftBarButtonItem(nullptr);
    screen.navigationItem()->setRightBarButtonItem(nullptr);
}

// Drawing.

uikit::TableViewCell* ChatScreenCore::dateCell(uikit::TableView& tableView, const QDateTime& date) {
    auto* cell = tableView.dequeueReusableCell(kDateCell);
    if (!cell) {
        cell = new uikit::TableViewCell(uikit::TableViewCell::Style::Default, kDateCell);
        cell->setSelectionStyle(uikit::TableViewCell::SelectionStyle::None);
        cell->setBackgroundColor(Qt::transparent);
        auto* label = new uikit::Label(QRectF(0, 0, 320, kDateRowHeight), cell->contentView());
        label->setTag(kDateLabelTag);
        label->setFont(uikit::Font::systemFont(12));
        label->setTextColor(QColor::fromRgbF(0.49, 0.49, 0.49));
        label->setTextAlignment(uikit::TextAlignment::Center);
        label->setBackgroundColor(Qt::transparent);
    }
    auto* label = static_cast<uikit::Label*>(cell->contentView()->viewWithTag(kDateLabelTag));
    label->setText(ChatTexts::formatterDate(date, foundation::Clock::now()));
    return cell;
}

uikit::Image ChatScreenCore::avatarFromFile(const QString& path) {
    // Decoded no larger than twice the 46 points the cells show it at.
    const uikit::Image image =
        path.isEmpty() ? uikit::Image() : uikit::Image::withContentsOfFile(path, QSize(92, 92));
    return image.isNull() ? uikit::Image::named("friend_icon.png") : image;
}

uikit::Image ChatScreenCore::ownAvatar() {
    const auto info =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    return avatarFromFile(info ? info->toMap().value("IconPath").toString() : QString());
}

std::optional<QVariant> ChatScreenCore::lastMessageText(const coredata::ManagedObjectPtr& message) {
    const MessageRecord record = MessageRecord::of(*message);
    switch (record.type) {
        case ChatMessageTypeVoice:
            return localized("Message_Voice");
        case ChatMessageTypeImage:
            return localized("Message_Image");
        case ChatMessageTypeText:
            // A message stored without a text leaves the preview empty, not an empty text.
            return record.text.isNull() ? QVariant() : QVariant(record.text);
        default:
            return std::nullopt;
    }
}
