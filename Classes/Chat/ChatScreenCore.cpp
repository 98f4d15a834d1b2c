/*
 * Holds one conversation's state for a chat screen: its history rows, the messages marked while
 * editing and the clip player, plus the sending, resending and editing-bar steps all chat screens
 * share. Sends go through sender() for conversation(); every result passes through checked(),
 * which asks the session to log in again on ResultNotConnected, and a row that was made is
 * appended to the history. setJid replaces the whole history and drops the marks.
 */
#include "Classes/Chat/ChatScreenCore.h"

#include "Classes/Navigation/SessionLink.h"
#include "Classes/Store/ChatMessageCodes.h"
#include "Classes/Store/MessageWriter.h"
#include "Classes/Store/StoreQueries.h"
#include "Classes/Bridges/NotificationNames.h"
#include "Classes/Chat/ChatHistoryRows.h"
#include "Classes/Chat/ChatRowValues.h"
#include "Classes/Chat/ChatTexts.h"
#include "Classes/Chat/VoiceClipPlayer.h"
#include "Classes/Chat/PictureDownload.h"
#include "Classes/Support/AccountFolders.h"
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
// Tag that finds a reused date cell's label again.
constexpr int kDateLabelTag = 300;
// The session's network status value treated here as offline.
constexpr int kOffline = 4;


}  // namespace

ChatScreenCore::ChatScreenCore(ChatServices services, QString jid, std::function<void()> changed,
                               Kind kind)
    : services_(std::move(services)),
      kind_(kind),
      player_(std::make_unique<VoiceClipPlayer>(services_.messages)) {
    player_->setChangeHandler(std::move(changed));
    // Runs last, so the history is built from the services already moved into services_.
    setJid(jid);
}

ChatScreenCore::~ChatScreenCore() = default;

void ChatScreenCore::setJid(const QString& jid) {
    jid_ = jid;
    // A room address queries the room's conversation, any other the one-to-one conversation with
    // that address.
    history_ = std::make_unique<ChatHistoryRows>(
        queries(), services_.messages,
        isRoom() ? StoreQueries::roomConversation(jid) : StoreQueries::conversationWith(jid));
    // Marks point at rows of the old conversation, so they go with it.
    marked_.clear();
}

bool ChatScreenCore::offline() const {
    return services_.session.networkStatus() == kOffline;
}

std::function<void()> ChatScreenCore::loginAgain() const {
    // Captures the session by address, so the returned callback must not outlive this core.
    return [session = &services_.session] { session->loginAgain(); };
}

// Passes the result through unchanged; only ResultNotConnected has an effect, a new login.
int ChatScreenCore::checked(int result) {
    if (result == ResultNotConnected)
        services_.session.loginAgain();
    return result;
}

// Sending.

void ChatScreenCore::dateRowForSending() {
    history_->addDateRowForSending(foundation::Clock::now());
}

coredata::ConstObjectPtr ChatScreenCore::shown(const MessageSender::Sent& sent) {
    checked(sent.result);
    // A send that made no row leaves the history untouched and returns null.
    if (sent.row)
        history_->appendMessage(sent.row);
    return sent.row;
}

coredata::ConstObjectPtr ChatScreenCore::sendText(const QString& body) {
    // An empty text sends nothing and adds no date row; nudges and pasted files never ask for a
    // date row.
    if (body.isEmpty())
        return nullptr;
    dateRowForSending();
    return shown(sender().sendText(conversation(), body, offline()));
}

coredata::ConstObjectPtr ChatScreenCore::sendNudge(const QString& shownText) {
    return shown(sender().sendNudge(conversation(), shownText));
}

coredata::ConstObjectPtr ChatScreenCore::sendImage(const QString& imagePath,
                                                   const QString& previewPath) {
    dateRowForSending();
    return shown(sender().sendPicture(conversation(), imagePath, previewPath));
}

coredata::ConstObjectPtr ChatScreenCore::sendPastedFile(const QString& path, int fileType) {
    return shown(sender().sendPastedFile(conversation(), path, fileType));
}

coredata::ConstObjectPtr ChatScreenCore::sendRecordedClip(
    const QString& fileName, std::function<void(const coredata::ConstObjectPtr&)> handedOver) {
    const QString wavPath = folders().voiceFile(fileName);
    // The saved quality level reaches the client only outside system chats and only when it lies
    // in 0 to 3; any other value leaves the client's setting as it was.
    if (kind_ != Kind::System) {
        const qint64 quality =
            foundation::UserDefaults::standardUserDefaults().integerForKey("VoiceQualityLevel");
        if (quality >= 0 && quality <= 3)
            client().SetVoiceQuality(int(quality));
    }
    dateRowForSending();
    // The clip sender returns the row itself, so it is paired with ResultOk; a lost connection is
    // handled through the loginAgain callback instead.
    return shown({sender().sendRecordedClip(conversation(), wavPath, offline(), loginAgain(),
                                            std::move(handedOver)),
                  ResultOk});
}

bool ChatScreenCore::resendMessage(const coredata::ConstObjectPtr& message) {
    // Only a live row of this history is resent; false also when the sender declines it by
    // returning no result.
    if (!message || message->isDeleted() || history_->indexOf(message) < 0)
        return false;
    const std::optional<int> result = sender().resend(message);
    if (!result)
        return false;
    checked(*result);
    return true;
}

bool ChatScreenCore::cancelUpload(const coredata::ConstObjectPtr& message) {
    return sender().cancelUpload(message);
}

void ChatScreenCore::downloadAgain(const coredata::ConstObjectPtr& message) {
    if (!message || message->isDeleted())
        return;
    // A null or deleted row is ignored; the download's result is checked like a send's.
    checked(downloadPictureOf(client(), message, 1));
}

coredata::ConstObjectPtr ChatScreenCore::uploadOf(const QVariantMap& progress) const {
    // The progress note carries the row under NoteKey::MessageBody; a row of another conversation
    // yields null.
    const auto row = progress.value(NoteKey::MessageBody).value<coredata::ConstObjectPtr>();
    return row && history_->indexOf(row) >= 0 ? row : nullptr;
}

// Editing.

bool ChatScreenCore::isMarked(const coredata::ConstObjectPtr& object) const {
    // A linear search; marks keep the order they were made in.
    return std::find(marked_.begin(), marked_.end(), object) != marked_.end();
}

// Returns whether the object is marked after the toggle: marking twice unmarks.
bool ChatScreenCore::toggleMark(const coredata::ConstObjectPtr& object) {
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
    // Both navigation buttons are replaced on every call, each carrying this call's callback.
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
    // The toolbar is built once per screen view and found again by its tag, so its delete button
    // keeps the remove callback of the call that built it until hideEditingBar removes it.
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
    // Placed again on each call at the view's bottom: in a view 480 points high it spans y 436 to
    // 480; raised to stay above the table.
    toolbar->setFrame(QRectF(0, view->bounds().height() - 44, 320, 44));
    toolbar->setHidden(false);
    toolbar->raise();
}

void ChatScreenCore::hideEditingBar(uikit::ViewController& screen) {
    // Removing the toolbar lets the next showEditingBar build a new one with fresh callbacks.
    if (auto* toolbar = screen.view()->viewWithTag(kDeleteToolbarTag)) {
        toolbar->removeFromSuperview();
        toolbar->deleteLater();
    }
    screen.navigationItem()->setLeftBarButtonItem(nullptr);
    screen.navigationItem()->setRightBarButtonItem(nullptr);
}

// Drawing.

uikit::TableViewCell* ChatScreenCore::dateCell(uikit::TableView& tableView, const QDateTime& date) {
    // The label is built once per new cell and found by its tag on reuse; its text is the date
    // formatted against the current time.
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
    // An empty path or a file that does not decode falls back to friend_icon.png.
    return image.isNull() ? uikit::Image::named("friend_icon.png") : image;
}

uikit::Image ChatScreenCore::ownAvatar() {
    const auto info =
        foundation::PropertyList::readFile(foundation::DocumentsFolder::pathFor("UserInfo.plist"));
    // A missing UserInfo.plist or IconPath entry gives an empty path, hence the fallback picture.
    return avatarFromFile(info ? info->toMap().value("IconPath").toString() : QString());
}

std::optional<QVariant> ChatScreenCore::lastMessageText(const coredata::ConstObjectPtr& message) {
    const MessageRecord record = MessageRecord::of(*message);
    switch (record.type) {
        case ChatMessageTypeVoice:
            return localized("Message_Voice");
        case ChatMessageTypeImage:
            return localized("Message_Image");
        case ChatMessageTypeText:
            // A message stored without a text leaves the preview empty, not an empty text.
            return record.text.isNull() ? QVariant() : QVariant(record.text);
        // Any other kind yields nullopt, meaning no preview text at all, unlike the empty QVariant
        // of a text stored without one.
        default:
            return std::nullopt;
    }
}
